#pragma once
// The label property sheet base, the helpers its pages share, and the table
// of sheets through which the data documents edit their labels.
//
// A data document edits a label by decoding its body, letting a sheet
// change a copy and encoding the copy on OK when it differs
// (data/data_docs.h). The sheet runs through DataDocHooks::runLabelSheet;
// InstallLabelSheets points that hook at RunLabelSheet, which picks the
// sheet registered for the document's problem kind and the label's list.
// A kind without a sheet in this build says so (message 589) and answers
// as a cancelled sheet, so nothing changes.

#include <functional>
#include <string>
#include <string_view>

#include "data/label_kinds.h"
#include "ui/cv_dialog.h"

class CDataDoc;
class LabelProperties;
struct ProblemSummary;
namespace DataEditor {
struct Item;
}

// Captions of the sheets: string 1003 + list index (area, edge, vertex).
inline constexpr unsigned kIdsAreaLabelCaption = 1003;
inline constexpr unsigned kIdsEdgeLabelCaption = 1004;
inline constexpr unsigned kIdsVertexLabelCaption = 1005;
inline constexpr unsigned kIdsNotInThisBuild = 589;

// "<string 1003 + list> - <name>".
std::string LabelSheetCaption(int listIndex, std::string_view name);

// Line `n` (from 0; lines end at new-line characters) of a string resource;
// empty when there is no such line.
std::string LoadTextLine(unsigned id, int n);

// The sheet of one label: its caption names the label kind and the label;
// no parent window, first page 0. The label sheets have no Apply button.
class CDataPropertySheet : public CCVPropertySheet {
  public:
    explicit CDataPropertySheet(const DataEditor::Item& label, CWnd* parent = nullptr);

    const std::string& GetLabelName() const { return m_labelName; }
    // The label has no body yet: it is being defined by this edit (a block
    // page opens such a label as vacuum where vacuum is a material).
    bool IsNewLabel() const { return m_newLabel; }

  private:
    std::string m_labelName;  // at most 16 bytes
    bool m_newLabel;
};

// A sheet of a problem kind and label list: runs modally over `properties`
// (the kind's record; the sheet changes it only on OK) and answers true on
// OK.
using LabelSheetRunner =
    std::function<bool(CDataDoc& doc, DataEditor::Item& label, LabelProperties& properties,
                       const ProblemSummary& summary)>;

// The runner of a sheet that `make(record, label, summary)` builds over a
// copy of the decoded record of type `Body`: on OK the sheet's Record()
// replaces the record and the answer is true, also when nothing changed (a
// label defined for this edit must survive its first OK); any other end
// answers false and changes nothing.
template <class Body, class Make>
LabelSheetRunner MakeLabelSheetRunner(Make make) {
    return [make](CDataDoc&, DataEditor::Item& label, LabelProperties& properties,
                  const ProblemSummary& summary) {
        auto* typed = dynamic_cast<LabelRecordOf<Body>*>(&properties);
        if (typed == nullptr) return false;
        auto sheet = make(typed->record, label, summary);
        if (sheet->DoModal() != IDOK) return false;
        typed->record = sheet->Record();
        return true;
    };
}

// Registers the sheet of the labels of list `listIndex` (0-2) in the data
// documents of `problemKind` (0-8, the kind the document reports); an empty
// runner removes it. Indexes outside the ranges are ignored.
void RegisterLabelSheet(int problemKind, int listIndex, LabelSheetRunner runner);

// Runs the sheet registered for the document's kind and the label's list;
// without one, message 589 and false (nothing changes).
bool RunLabelSheet(CDataDoc& doc, DataEditor::Item& label, LabelProperties& properties,
                   const ProblemSummary& summary);

// Registers the label sheets of this build and makes the data documents
// edit their labels through RunLabelSheet. Start-up calls it once; calling
// it again changes nothing.
void InstallLabelSheets();
