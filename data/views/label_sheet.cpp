/*
 * Keeps a table of runners indexed by problem kind and label list, and sends a document's label
 * edits through it. InstallLabelSheets fills the table and then points the data documents' hook at
 * RunLabelSheet, which looks up the entry for the document's kind and the label's list. An entry
 * that was not registered leads to a message and a false answer.
 */
#include "data/views/label_sheet.h"

#include <array>

#include "base/text_utils.h"
#include "data/data_doc.h"
#include "data/views/label_pages_ac.h"
#include "data/views/label_pages_electro.h"
#include "data/views/label_pages_heat.h"
#include "data/views/label_pages_magnetic.h"
#include "data/views/label_pages_stress.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/property_sheet.h"

namespace {

constexpr int kKinds = 9;
constexpr int kLists = 3;

// Built at the first call, with empty runners, so registration does not depend on the
// initialisation order of static objects.
std::array<std::array<LabelSheetRunner, kLists>, kKinds>& Sheets() {
    static std::array<std::array<LabelSheetRunner, kLists>, kKinds> table;
    return table;
}

bool InTable(int problemKind, int listIndex) {
    return problemKind >= 0 && problemKind < kKinds && listIndex >= 0 && listIndex < kLists;
}

}  // namespace

std::string LabelSheetCaption(int listIndex, std::string_view name) {
    // The list index is the offset of the string: list 1 with name "Rim" gives string 1004, then "
    // - Rim".
    return LoadResString(kIdsAreaLabelCaption + static_cast<unsigned>(listIndex)) + " - " +
           std::string(name);
}

std::string LoadTextLine(unsigned id, int n) { return GetTextLine(LoadResString(id), n); }

CDataPropertySheet::CDataPropertySheet(const DataEditor::Item& label, CWnd* parent)
    : CCVPropertySheet(LabelSheetCaption(label.list, label.name), parent, 0),
      m_labelName(label.name.substr(0, DataEditor::Item::kMaxNameLength)),
      m_newLabel(label.body.empty()) {}

void RegisterLabelSheet(int problemKind, int listIndex, LabelSheetRunner runner) {
    if (!InTable(problemKind, listIndex)) return;
    Sheets()[static_cast<std::size_t>(problemKind)][static_cast<std::size_t>(listIndex)] =
        std::move(runner);
}

bool RunLabelSheet(CDataDoc& doc, DataEditor::Item& label, LabelProperties& properties,
                   const ProblemSummary& summary) {
    const int kind = doc.GetProblemKind();
    if (InTable(kind, label.list)) {
        const LabelSheetRunner& runner =
            Sheets()[static_cast<std::size_t>(kind)][static_cast<std::size_t>(label.list)];
        // Calling an empty std::function would throw, so an unregistered entry falls through to
        // the message.
        if (runner) return runner(doc, label, properties, summary);
    }
    ShowMessageBox(LoadResString(kIdsNotInThisBuild), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void InstallLabelSheets() {
    RegisterElectroLabelSheets();
    RegisterMagneticLabelSheets();
    RegisterHeatLabelSheets();
    RegisterStressLabelSheets();
    RegisterAcLabelSheets();
    GetDataDocHooks().runLabelSheet = RunLabelSheet;
}
