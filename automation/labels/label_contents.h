#pragma once
// The contents of labels: making a content object from a label record and
// reading one back into a label body.
//
// A content object is a snapshot of one label's properties in the interface
// of its problem kind and label kind (LabelVertexES, LabelEdgeHT, ...): it
// owns a decoded copy of the body and changes nothing in the data document
// until Label.Content put reads it back. The write-back reads only the
// interface, so the content of another label of the same kinds, or a
// client's own object offering the interface, is read the same way.
//
// Every value read back goes through the checks of the item that stores it
// before anything is written: a refused value fails the whole put with the
// item's message (DISP_E_EXCEPTION, help context of error 10027), and a
// condition code the label kind does not have is refused (error 10062).

#include <cstdint>
#include <string>

#include "corvane/corvane.h"
#include "data/data_doc.h"
#include "platform/com/unknown.h"

namespace Automation {

inline constexpr std::uint32_t kIdsForeignCondition = 10062;  // a condition the kind lacks

// The problem kind whose data documents hold the labels of `problemKind`
// (transient heat transfer 3 -> 2, transient magnetics 7 -> 1).
int DataProblemKindOf(int problemKind);

// The IID of the content interface of a label list (0 block, 1 edge,
// 2 vertex) and data problem kind; null when there is none.
const IID* ContentInterfaceOf(int problemKind, int list);

// A new content object of the list and the data document's problem kind,
// decoded from `record` (null: a cleared content), one reference in *out.
// `summary` carries the problem's length unit for the contents that use it.
// A body that does not decode fails with its message; a problem kind without
// contents answers S_FALSE and no object.
HRESULT MakeLabelContent(int problemKind, int list, const DataEditor::Item* record,
                         const ProblemSummary& summary, IDispatch** out);

// Reads `content` through the content interface of the list and problem
// kind into a new body in *body. S_OK when it was read; error 10060 when the
// object offers no such interface; an item's refusal as described above.
// *body is only written on success.
HRESULT ReadLabelContent(int problemKind, int list, IDispatch* content,
                         const ProblemSummary& summary, LabelBody* body);

}  // namespace Automation

namespace Automation {

// True when body `b` is what body `a` becomes when it is read and written
// again in the current form (or the bytes are equal): a content put back
// unchanged then keeps the record's own bytes, also where they hold a value
// in an older form. A body that does not decode is never the same.
bool SameLabelContent(int problemKind, int list, const LabelBody& a, const LabelBody& b);

}  // namespace Automation
