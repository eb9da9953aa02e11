#pragma once
// The data document of each problem kind, and the table through which the
// label kinds plug their records into the documents' label editing.
//
// Editing a label runs the same steps for every kind: decode the body into
// the kind's properties (starting from the kind's defaults), let the
// property sheet work on a copy, and on OK encode the copy into the body
// and mark the document modified when it differs from what was decoded.
// The document knows a kind only through the LabelProperties interface and
// the decoder registered for (problem kind, label list); the property sheet
// runs through DataDocHooks::runLabelSheet.

#include <cstdint>
#include <functional>
#include <memory>

#include "data/data_doc.h"

// The editable properties of one label, as its kind decodes them.
class LabelProperties {
  public:
    virtual ~LabelProperties() = default;

    // An independent copy (the sheet edits the copy).
    virtual std::unique_ptr<LabelProperties> Clone() const = 0;
    // True when these properties differ from `decoded` (the same kind's
    // properties) so that encoding them would change the label; marks the
    // sheet leaves on changed curves count as differences.
    virtual bool Differs(const LabelProperties& decoded) const = 0;
    // Rebuilds the record's body from these properties (the old body is
    // dropped first).
    virtual void Encode(DataEditor::Item& record) const = 0;
};

// Decodes a label record's body into the kind's properties, starting from
// the kind's defaults. May throw on a damaged body (the edit then fails
// with the exception and the label is unchanged).
using LabelDecoder =
    std::function<std::unique_ptr<LabelProperties>(const DataEditor::Item& record)>;

// Registers the decoder of the labels of list `listIndex` (0 area, 1 edge,
// 2 vertex) in the data documents of `problemKind` (0-8; the document
// classes use the steady kinds 0, 1, 2, 4, 5, 6, 8). Replaces an earlier
// one; an empty decoder removes it. Indexes outside the ranges are ignored.
void RegisterLabelDecoder(int problemKind, int listIndex, LabelDecoder decoder);
// The registered decoder, or null.
const LabelDecoder* FindLabelDecoder(int problemKind, int listIndex);

// The shared label editing of the kind classes: decode with the kind's
// decoder, run the sheet on a copy, encode and mark modified on OK when the
// copy differs. True on OK; false when cancelled or when the kind has no
// decoder for the record's list.
bool EditLabelWithKindCodec(CDataDoc& doc, DataEditor::Item& record, const ProblemSummary& summary);

// The document classes, one per data kind.
class CDataDocKind : public CDataDoc {
  public:
    using CDataDoc::CDataDoc;
    bool EditAreaLabel(DataEditor::Item& record, const ProblemSummary& summary) override;
    bool EditEdgeLabel(DataEditor::Item& record, const ProblemSummary& summary) override;
    bool EditNodeLabel(DataEditor::Item& record, const ProblemSummary& summary) override;
};

// Electrostatics: problem kind 0, type code 2.
class CDataDocES : public CDataDocKind {
  public:
    explicit CDataDocES(bool hidden = false) : CDataDocKind(0, 2, hidden) {}
};
// Magnetostatics (also transient magnetics): kind 1, type code 3.
class CDataDocMS : public CDataDocKind {
  public:
    explicit CDataDocMS(bool hidden = false) : CDataDocKind(1, 3, hidden) {}
};
// Heat transfer (also transient heat transfer): kind 2, type code 4.
class CDataDocHT : public CDataDocKind {
  public:
    explicit CDataDocHT(bool hidden = false) : CDataDocKind(2, 4, hidden) {}
};
// Stress analysis: kind 4, type code 6.
class CDataDocSA : public CDataDocKind {
  public:
    explicit CDataDocSA(bool hidden = false) : CDataDocKind(4, 6, hidden) {}
};
// Current flow: kind 5, type code 7.
class CDataDocCF : public CDataDocKind {
  public:
    explicit CDataDocCF(bool hidden = false) : CDataDocKind(5, 7, hidden) {}
};
// AC magnetics: kind 6, type code 8.
class CDataDocHE : public CDataDocKind {
  public:
    explicit CDataDocHE(bool hidden = false) : CDataDocKind(6, 8, hidden) {}
};
// AC conduction: kind 8, type code 9.
class CDataDocEC : public CDataDocKind {
  public:
    explicit CDataDocEC(bool hidden = false) : CDataDocKind(8, 9, hidden) {}
};

// The data document class that serves a problem kind 0-8 (3 is served by
// the heat-transfer class, 7 by the magnetostatic one); null for others.
// The data templates make their documents with it.
std::unique_ptr<CDataDoc> CreateDataDocument(int problemKind, bool hidden = false);
