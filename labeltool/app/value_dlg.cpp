/*
 * Runs the dialog that adds values to the document's list or edits one of them. OnInitDialog loads
 * the problem and fills the label tree and three quantity trees, of which one is visible at a
 * time. Choosing a label writes it into m_value, and QuantityTreeFor derives from m_value which
 * quantity tree is shown and read. OnAdd has ReadValue check the form and complete m_value, then
 * stores the value and stays open, or ends the dialog in edit mode. The two functions at the end
 * start the dialog, and the edit one copies m_value back after OK.
 */
#include "labeltool/app/value_dlg.h"

#include <algorithm>
#include <cstdint>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/contour_dlg.h"
#include "labeltool/app/label_tree_pictures.h"
#include "labeltool/app/tgd_place_window.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/field_quantity_family.h"
#include "labeltool/engine/quantities.h"
#include "labeltool/engine/quantity_trees.h"
#include "labeltool/app/tree_ctrl_sink.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/image_list.h"

namespace {

// Label-tree item codes: category (code / 10) mod 20 (2 a label, 3 a
// circuit element, 4 a compound contour), number code / 200, state code mod 10.
int ValueDlgCategory(std::uintptr_t code) { return static_cast<int>((code / 10) % 20); }
// Code 622 is category 2 (62 mod 20), number 3 (622 / 200) and state 2 (622 mod 10).
int ValueDlgNumber(std::uintptr_t code) { return static_cast<int>(code / 200); }
int ValueDlgState(std::uintptr_t code) { return static_cast<int>(code % 10); }

// Searches depth first, an item before its children and those before its next sibling, and returns
// the first match. A null start item, as in an empty tree, gives null.
HTREEITEM ValueDlgFindByData(CTreeCtrl& tree, HTREEITEM item, std::uintptr_t data) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) == data) return item;
        if (HTREEITEM child = ValueDlgFindByData(tree, tree.GetChildItem(item), data)) return child;
    }
    return nullptr;
}

// Items with data 0 are passed over because DecodeLabelItem refuses them. If several items have
// the same text, the first in tree order is taken.
HTREEITEM ValueDlgFindByText(CTreeCtrl& tree, HTREEITEM item, const std::string& text) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) != 0 && tree.GetItemText(item) == text) return item;
        if (HTREEITEM child = ValueDlgFindByText(tree, tree.GetChildItem(item), text)) return child;
    }
    return nullptr;
}

std::string ValueDlgLimited(std::string text) {
    if (text.size() > 100) text.resize(100);
    return text;
}

}  // namespace

CValueDlg::CValueDlg(CTGDView* view, CTGDDoc& doc, unsigned formId)
    : CDialog(formId), m_pView(view), m_doc(doc), m_problem(&doc) {}

CValueDlg::~CValueDlg() = default;

// The kind comes from the global, not from the form id. The two must agree, which holds when the
// id comes from TgdValueFormId, because that reads the same global.
bool CValueDlg::IsOptimisation() const { return g_nAnalysisKind == kOptimization; }
bool CValueDlg::IsTolerance() const { return g_nAnalysisKind == kToleranceAnalysis; }

bool CValueDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    TgdPlaceWindow(*this, 4, 16);
    CurrentEngineUi().SetStatusText(LoadResString(502));
    m_labels.SubclassDlgItem(kIdLabels, this);
    m_pointTree.SubclassDlgItem(kIdPointTree, this);
    m_contourTree.SubclassDlgItem(kIdContourTree, this);
    m_circuitTree.SubclassDlgItem(kIdCircuitTree, this);
    // A tree control does not own its image list, so the list is kept in a member for as long as
    // the trees use it.
    m_quantityImages = MakeTgdTreeImages(kTgdBitmapQuantities);
    if (m_quantityImages != nullptr) {
        for (CTreeCtrl* tree : {&m_pointTree, &m_contourTree, &m_circuitTree})
            tree->SetImageList(m_quantityImages.get(), TVSIL_NORMAL);
    }
    m_time.SubclassDlgItem(kIdTime, this);
    if (IsOptimisation()) m_goal.SubclassDlgItem(kIdGoal, this);

    try {
        // The label tree lists the labels the model uses: the model is loaded too.
        if (m_problem.Open(true, true)) {
            const CvObject& problem = m_problem.m_pProblem;
            m_nProblemKind = static_cast<int>(problem.Long("ProblemType"));
            m_bTimeDependent = problem.Bool("TimeStepping");
            m_bAc = m_nProblemKind == 6 || m_nProblemKind == 8;
            FillLabelTree();
            // Times are offered only for a fixed time step. With automatic steps the list stays
            // empty and the user types the time.
            if (m_bTimeDependent && !problem.Bool("AutoTimeStep")) {
                // A step that is not positive lists the start time alone.
                const double step = problem.Double("TimeStep");
                const double end = problem.Double("EndTime");
                double t = 0;
                // The small margin keeps the end time in the list despite rounding: with step 0.1
                // and end 0.3 the last time is computed as slightly more than 0.3 and is still
                // listed. kMaxListedTimes bounds the list when the step is tiny.
                for (int n = 0; t < end + 0.00001 && n < kMaxListedTimes; ++n) {
                    m_time.AddString(FormatNumber(t));
                    if (!(step > 0)) break;
                    // Multiplying the step, instead of adding it each time, keeps rounding errors
                    // from building up over many entries.
                    t = step * (n + 1);
                }
            }
            TgdTreeCtrlSink point(m_pointTree), contour(m_contourTree), circuit(m_circuitTree);
            FillFieldQuantityTreeFromProblem(point, problem);
            FillValueTreeFromProblem(contour, problem);
            FillCircuitQuantityTreeFromProblem(circuit, problem);
        }
    } catch (const ComError& error) {
        // After an error the dialog still opens, with the trees filled only as far as the loading
        // got.
        ReportCvCallError(error, MB_OK);
    }

    // Time and phase share m_dTimeOrPhase, so at most one of the two controls stays visible. A
    // time-dependent problem takes the first branch even if m_bAc is set.
    CWnd* phase = GetDlgItem(kIdPhase);
    if (m_bTimeDependent) {
        SetDlgItemText(kIdTimeLabel, LoadResString(296));
        if (phase != nullptr) phase->ShowWindow(SW_HIDE);
        m_time.SetWindowText(FormatNumber(m_value.m_dTimeOrPhase));
    } else if (m_bAc) {
        SetDlgItemText(kIdTimeLabel, LoadResString(297));
        m_time.ShowWindow(SW_HIDE);
        SetDlgItemText(kIdPhase, FormatNumber(m_value.m_dTimeOrPhase));
    } else {
        // No time or phase: the quantity trees reach down to the edit's bottom.
        if (CWnd* label = GetDlgItem(kIdTimeLabel)) label->ShowWindow(SW_HIDE);
        m_time.ShowWindow(SW_HIDE);
        if (phase != nullptr) {
            phase->ShowWindow(SW_HIDE);
            CRect edit;
            phase->GetWindowRect(&edit);
            // GetWindowRect gives screen coordinates while MoveWindow expects those of the
            // parent's client area, so both rectangles are converted.
            ScreenToClient(&edit);
            for (CTreeCtrl* tree : {&m_pointTree, &m_contourTree, &m_circuitTree}) {
                CRect rect;
                tree->GetWindowRect(&rect);
                ScreenToClient(&rect);
                rect.bottom = edit.bottom;
                tree->MoveWindow(rect);
            }
        }
    }

    if (m_bEdit) {
        SetDlgItemText(kIdAdd, "&OK");
        SetDlgItemText(IDCANCEL, LoadResString(286));
        SetWindowText(LoadResString(298));
        // A compound contour is looked up by its current text in the document, provided its index
        // is still valid. Other labels are found by their stored name.
        std::string name = m_value.m_label.m_strName;
        if (m_value.m_bCompoundContour && m_value.m_nContourIndex >= 0 &&
            static_cast<std::size_t>(m_value.m_nContourIndex) < m_doc.m_contours.size())
            name = m_doc.m_contours[static_cast<std::size_t>(m_value.m_nContourIndex)].GetText();
        if (HTREEITEM item = ValueDlgFindByText(m_labels, m_labels.GetRootItem(), name))
            m_labels.SelectItem(item);
        // The stored quantity code is also the item data in the quantity trees, so the earlier
        // choice is found without comparing texts.
        CTreeCtrl& tree = QuantityTreeFor(m_value);
        ShowQuantityTree(m_value);
        if (HTREEITEM item = ValueDlgFindByData(
                tree, tree.GetRootItem(), static_cast<std::uintptr_t>(m_value.m_nQuantityCode)))
            tree.SelectItem(item);
        // The control is tested first because a form may lack it. ReadValue makes the same test
        // before reading it.
        if (GetDlgItem(kIdShowMaxMin) != nullptr)
            CheckDlgButton(kIdShowMaxMin, m_value.m_bShowMaxMin ? 1 : 0);
    } else {
        ShowQuantityTree(m_value);
    }
    UpdatePhaseEdit();

    if (IsTolerance()) {
        CheckDlgButton(kIdInPercent, m_value.m_bInPercent ? 1 : 0);
        // An empty deviation is shown as string 533, which ReadValue turns back into an empty
        // text.
        SetDlgItemText(kIdMaxDeviation, m_value.m_strMaxDeviation.empty()
                                            ? LoadResString(533)
                                            : m_value.m_strMaxDeviation);
    }
    if (IsOptimisation()) {
        // The position in the list is used directly as m_nGoalType, so the order of these strings
        // must match the goal type numbers 0 to 3.
        for (unsigned id : {590u, 591u, 592u, 593u}) m_goal.AddString(LoadResString(id));
        if (!m_bEdit) {
            // A new value starts with the goal type last remembered by OnGoalChange in the
            // document.
            if (auto* op = dynamic_cast<COPDoc*>(&m_doc)) m_value.m_nGoalType = op->m_nGoalType;
        }
        if (m_value.m_nGoalType < 0 || m_value.m_nGoalType > 3) m_value.m_nGoalType = 0;
        m_goal.SetCurSel(m_value.m_nGoalType);
        // Setting the selection from code sends no CBN_SELCHANGE, so the handler is called by hand
        // to set the state of the target edit.
        OnGoalChange();
        SetDlgItemText(kIdGoalTarget, FormatNumber(m_value.m_dGoalTarget));
    }
    CurrentEngineUi().SetStatusText(std::string());
    return true;
}

// The problem must be open when this runs, because the tree takes its labels from m_pProblem.
void CValueDlg::FillLabelTree() {
    // Blocks, edges and vertices the model uses, the circuit's elements, then
    // the compound contours.
    m_labels.SetProblem(m_problem.m_pProblem);
    m_labels.FillLabels({1, 2, 3}, false);
    m_labels.AddCircuitElements(true);
    if (m_pView != nullptr) m_pView->AddContourBranch(m_labels);
    if (HTREEITEM first = m_labels.GetRootItem()) m_labels.SelectSetFirstVisible(first);
}

// Owner 0 is a label of the model, 1 a circuit element and 3 a compound contour, as
// DecodeLabelItem sets them. A model label uses the point tree only if m_bPointValue is set;
// otherwise it shares the contour tree with the compound contours.
CTreeCtrl& CValueDlg::QuantityTreeFor(const CLValDescr& value) {
    if (value.m_label.m_nOwner == 0 && value.m_bPointValue) return m_pointTree;
    if (value.m_label.m_nOwner == 0 || value.m_label.m_nOwner == 3) return m_contourTree;
    return m_circuitTree;
}

void CValueDlg::ShowQuantityTree(const CLValDescr& value) {
    CTreeCtrl& shown = QuantityTreeFor(value);
    for (CTreeCtrl* tree : {&m_pointTree, &m_contourTree, &m_circuitTree})
        tree->ShowWindow(tree == &shown ? SW_SHOW : SW_HIDE);
}

// Writes the item's label into m_value. A null item or one with data 0 returns false and leaves
// m_value as it was.
bool CValueDlg::DecodeLabelItem(HTREEITEM item) {
    if (item == nullptr) return false;
    const std::uintptr_t code = m_labels.GetItemData(item);
    if (code == 0) return false;
    // Both flags are cleared first so that nothing remains from the label chosen before.
    m_value.m_bCompoundContour = false;
    m_value.m_bPointValue = false;
    switch (ValueDlgCategory(code)) {
        case 2:
            m_value.m_label.m_nOwner = 0;
            m_value.m_label.m_strName = m_labels.GetItemText(item);
            m_value.m_label.m_nKind = ValueDlgNumber(code);
            // Only number 1 gives a point value: code 220 selects the point tree and code 420 the
            // contour tree.
            m_value.m_bPointValue = ValueDlgNumber(code) == 1;
            break;
        case 3:
            m_value.m_label.m_nOwner = 1;
            m_value.m_label.m_strName = m_labels.GetItemText(item);
            m_value.m_label.m_nKind = ValueDlgNumber(code);
            break;
        case 4:
            m_value.m_label.m_nOwner = 3;
            m_value.m_label.m_strName = m_labels.GetItemText(item);
            m_value.m_label.m_nKind = 0;
            m_value.m_bCompoundContour = true;
            // For a contour the number is its index in the document, so the first contour has code
            // 40, which is not 0 and therefore still counts as an item.
            m_value.m_nContourIndex = ValueDlgNumber(code);
            break;
        default:
            break;
    }
    return true;
}

bool CValueDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    const int id = static_cast<int>(header->idFrom);
    if (id == kIdLabels && header->code == TVN_SELCHANGED) {
        try {
            m_labels.ShowSelectedInModel();
        } catch (const ComError& error) {
            ReportCvCallError(error, MB_OK);
        }
        // While several labels are selected, m_value and the visible tree stay as they were.
        // ReadValue refuses such a selection.
        if (m_labels.GetSelectedCount() == 1 && DecodeLabelItem(m_labels.GetFirstSelectedItem()))
            ShowQuantityTree(m_value);
        // A new label can switch the quantity tree, and with it the selected quantity that decides
        // whether a phase is needed.
        UpdatePhaseEdit();
    } else if ((id == kIdPointTree || id == kIdContourTree || id == kIdCircuitTree) &&
               header->code == TVN_SELCHANGED) {
        UpdatePhaseEdit();
    } else if (id == kIdLabels && header->code == TVN_KEYDOWN) {
        const auto* key = reinterpret_cast<const NMTVKEYDOWN*>(lParam);
        if (key->wVKey == VK_DELETE) {
            HTREEITEM item = m_labels.GetSelectedItem();
            const std::uintptr_t code = item != nullptr ? m_labels.GetItemData(item) : 0;
            // Only compound contours can be deleted here, since they belong to the document. Any
            // other item gets a message.
            if (code == 0 || ValueDlgCategory(code) != 4) {
                CurrentEngineUi().ShowMessage(LoadResString(178));
            } else if (m_pView != nullptr) {
                m_pView->DeleteCompoundContour(ValueDlgNumber(code), m_labels, item);
            }
        }
    } else if ((id == kIdLabels || id == kIdPointTree || id == kIdContourTree ||
                id == kIdCircuitTree) &&
               header->code == NM_DBLCLK) {
        OnAdd();
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

bool CValueDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == kIdAdd && HIWORD(wParam) == BN_CLICKED) {
        OnAdd();
        return true;
    }
    if (id == kIdAddContour && HIWORD(wParam) == BN_CLICKED) {
        OnAddCompoundContour();
        return true;
    }
    if (id == kIdGoal && HIWORD(wParam) == CBN_SELCHANGE) {
        OnGoalChange();
        return true;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The new contour goes into the document and is chosen in the label tree,
// which shows the quantities along it.
void CValueDlg::OnAddCompoundContour() {
    if (m_pView == nullptr) return;
    // The contour dialog works on the problem this dialog has already opened, so the model is not
    // loaded a second time.
    CContourDlg dialog(&m_problem, this);
    if (dialog.DoModal() != IDOK) return;
    m_pView->AddCompoundContour(m_labels, dialog.m_contour);
}

// Enter acts as the Add (or OK) button.
void CValueDlg::OnOK() { OnAdd(); }

// The chosen type is also remembered in the document for the next new value. No goal and no
// selection (-1) are not remembered, so they do not replace the last real goal type.
void CValueDlg::OnGoalChange() {
    m_value.m_nGoalType = m_goal.GetCurSel();
    if (CWnd* target = GetDlgItem(kIdGoalTarget)) target->EnableWindow(m_value.m_nGoalType == 2);
    if (m_value.m_nGoalType != kNoGoal && m_value.m_nGoalType >= 0) {
        if (auto* op = dynamic_cast<COPDoc*>(&m_doc)) op->m_nGoalType = m_value.m_nGoalType;
    }
}

// Enables the phase edit only for a quantity that depends on the phase; integral quantities leave
// it disabled. ReadValue relies on this state and reads the phase only while the edit is enabled.
void CValueDlg::UpdatePhaseEdit() {
    if (!m_bAc || m_bTimeDependent) return;
    CTreeCtrl& tree = QuantityTreeFor(m_value);
    HTREEITEM item = tree.GetSelectedItem();
    bool depends = false;
    if (item != nullptr && tree.GetItemData(item) != 0) {
        QuantityCode decoded;
        if (DecodeQuantityCode(static_cast<int>(tree.GetItemData(item)), m_nProblemKind, decoded) &&
            !decoded.integral)
            depends = FieldQuantityDependsOnPhase(decoded.id, decoded.component);
    }
    if (CWnd* phase = GetDlgItem(kIdPhase)) phase->EnableWindow(depends);
}

// Checks the form in the order label, quantity, time or phase, deviation, goal. Inputs are held in
// local variables until all checks pass; only the label part of m_value is written earlier,
// because it decides which quantity tree to read.
bool CValueDlg::ReadValue() {
    EngineUi& ui = CurrentEngineUi();
    if (m_labels.GetSelectedCount() > 1) {
        // A value is read along one label; several make a compound contour.
        ui.ShowMessage(LoadResString(824));
        return false;
    }
    HTREEITEM label = m_labels.GetFirstSelectedItem();
    if (label == nullptr || m_labels.GetItemData(label) == 0) {
        ui.ShowMessage(LoadResString(134));
        return false;
    }
    // The label is decoded again so that m_value matches the current selection before the tree is
    // chosen.
    DecodeLabelItem(label);
    const std::uintptr_t labelCode = m_labels.GetItemData(label);
    // This is item code 622. The message only informs the user, and the value is still accepted.
    if (ValueDlgCategory(labelCode) == 2 && ValueDlgNumber(labelCode) == 3 &&
        ValueDlgState(labelCode) == 2)
        ui.ShowMessage(FormatResString(563, {m_value.m_label.m_strName}));

    CTreeCtrl& tree = QuantityTreeFor(m_value);
    HTREEITEM quantity = tree.GetSelectedItem();
    if (quantity == nullptr || tree.GetItemData(quantity) == 0) {
        ui.ShowMessage(LoadResString(133));
        return false;
    }
    const int code = static_cast<int>(tree.GetItemData(quantity));
    const std::string quantityName = QuantityCodeDisplayName(code, m_nProblemKind);
    if (quantityName.empty()) return false;
    std::string name = quantityName + LoadResString(383) + m_value.m_label.m_strName;
    // Stays 0 if the problem has neither time nor phase, or if the quantity does not depend on the
    // phase.
    double timeOrPhase = 0;
    if (m_bTimeDependent || m_bAc) {
        CWnd* phase = GetDlgItem(kIdPhase);
        const bool read = m_bTimeDependent || (phase != nullptr && phase->IsWindowEnabled());
        if (read) {
            const std::string text = ValueDlgLimited(m_bTimeDependent ? m_time.GetWindowText()
                                                                      : GetDlgItemText(kIdPhase));
            const std::string word = LoadResString(m_bTimeDependent ? 384 : 206);
            // A blank entry is caught before parsing so that it gets its own message instead of
            // the one for a bad number.
            if (text.find_first_not_of(" \t") == std::string::npos) {
                ui.ShowMessage(FormatResString(161, {word}));
                return false;
            }
            if (ParseDouble(text, timeOrPhase) < 0) {
                ui.ShowMessage(FormatResString(162, {word}));
                return false;
            }
            // The time or phase becomes part of the name, so the same quantity at two times can be
            // told apart in the list.
            name += FormatResString(
                7201, {LoadResString(m_bTimeDependent ? 384 : 386), FormatNumber(timeOrPhase)});
        }
    }
    double maxDeviation = 0;
    std::string maxDeviationText;
    if (IsTolerance()) {
        maxDeviationText = GetDlgItemText(kIdMaxDeviation);
        // The placeholder put there by OnInitDialog counts as no entry. If the user has typed that
        // same text, it is cleared as well.
        if (maxDeviationText == LoadResString(533)) maxDeviationText.clear();
        if (ParseDouble(maxDeviationText, maxDeviation) < 0) {
            ui.ShowMessage(FormatResString(162, {LoadResString(512)}));
            return false;
        }
        if (maxDeviation < 0) {
            ui.ShowMessage(LoadResString(825));
            return false;
        }
    }
    // Both start from the stored values, so a target that is not read, because the goal type does
    // not need one, is kept.
    double goalTarget = m_value.m_dGoalTarget;
    int goalType = m_value.m_nGoalType;
    if (IsOptimisation()) {
        goalType = m_goal.GetCurSel();
        if (goalType == kCloseTo &&
            ParseDouble(ValueDlgLimited(GetDlgItemText(kIdGoalTarget)), goalTarget) < 0) {
            ui.ShowMessage(FormatResString(162, {LoadResString(601)}));
            return false;
        }
    }
    // The form is valid: only now is the value description written.
    m_value.m_nQuantityCode = code;
    m_value.m_dTimeOrPhase = timeOrPhase;
    TVITEM item{};
    item.mask = TVIF_IMAGE;
    item.hItem = quantity;
    // The value takes over the picture of its quantity in the tree.
    if (tree.GetItem(&item)) m_value.m_nImage = item.iImage;
    if (GetDlgItem(kIdShowMaxMin) != nullptr)
        m_value.m_bShowMaxMin = IsDlgButtonChecked(kIdShowMaxMin) != 0;
    m_value.m_nColumnWidth = 70;
    int integralId = 0, flags = 0;
    // Applies to values along a label or a compound contour whose code SplitQuantityCode does not
    // accept. They get a longer name and a wider column, 105 instead of 70.
    if ((m_value.m_label.m_nOwner == 0 || m_value.m_label.m_nOwner == 3) &&
        !m_value.m_bPointValue && !SplitQuantityCode(code, integralId, flags)) {
        m_value.m_nColumnWidth = 105;
        name += LoadResString(387);
    }
    m_value.m_strName = name;
    if (IsTolerance()) {
        m_value.m_bInPercent = IsDlgButtonChecked(kIdInPercent) != 0;
        // The text is kept beside the number so that editing shows the entry as it was typed.
        m_value.m_strMaxDeviation = maxDeviationText;
        m_value.m_dMaxDeviation = maxDeviation;
    }
    if (IsOptimisation()) {
        m_value.m_nGoalType = goalType;
        m_value.m_dGoalTarget = goalTarget;
    }
    return true;
}

// A refused form or a No to the question below returns with the dialog still open and nothing
// stored.
void CValueDlg::OnAdd() {
    if (!ReadValue()) return;
    if (IsOptimisation() && m_value.m_nGoalType != kNoGoal) {
        const int goal = FindGoalValue(m_doc.m_values);
        // If the edited value is already the goal itself, there is nothing to replace and no
        // question is asked.
        if (goal >= 0 && !(m_bEdit && goal == m_nEditIndex)) {
            const CLValDescr& current = m_doc.m_values[static_cast<std::size_t>(goal)];
            if (!CurrentEngineUi().AskYesNo(
                    FormatResString(830, {current.GetName(), current.GetGoalText(),
                                          m_value.GetName(), m_value.GetGoalText()})))
                return;
            // The edited value becomes the goal; the previous one stops being it.
            if (m_bEdit) m_doc.m_values[static_cast<std::size_t>(goal)].m_nGoalType = kNoGoal;
        }
    }
    if (m_bEdit) {
        // Nothing is stored here. RunEditValueDialog copies m_value into the document once DoModal
        // returns IDOK.
        EndDialog(IDOK);
        return;
    }
    // m_value is kept after adding, so the next value starts from the same choices.
    AddValue(m_doc.m_values, m_value);
    ++m_nAdded;
    m_doc.SetModifiedFlag();
    if (m_pView != nullptr) {
        m_pView->RefillValuesList();
        m_pView->RebuildResultsTable();
    }
    if (IsOptimisation() && m_value.m_nGoalType != kNoGoal) {
        // Resetting the combo keeps the next added value from asking to replace the goal just set.
        // OnGoalChange is called by hand, and it leaves the goal type remembered in the document
        // alone.
        m_goal.SetCurSel(kNoGoal);
        OnGoalChange();
    }
}

// The form must carry the controls its kind uses: CValueDlg reads the deviation fields for
// tolerance analysis and the goal fields for optimisation.
unsigned TgdValueFormId() {
    switch (g_nAnalysisKind) {
        case kToleranceAnalysis:
            return 169;
        case kOptimization:
            return 224;
        default:
            return 168;
    }
}

// The result of DoModal is not needed, since OnAdd has already stored each value and refreshed the
// view. Closing the dialog takes nothing back.
void RunAddValuesDialog(CTGDView& view, CTGDDoc& doc) {
    CValueDlg dialog(&view, doc, TgdValueFormId());
    dialog.DoModal();
    CurrentEngineUi().SetStatusText(std::string());
}

bool RunEditValueDialog(CTGDView& view, CTGDDoc& doc, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= doc.m_values.size()) return false;
    CValueDlg dialog(&view, doc, TgdValueFormId());
    dialog.m_bEdit = true;
    dialog.m_nEditIndex = index;
    // The dialog edits a copy, so after Cancel the value in the document is unchanged.
    dialog.m_value = doc.m_values[static_cast<std::size_t>(index)];
    // Only OK gets past this point. Replacing the value, marking the document modified and
    // refreshing both lists belong together, as in OnAdd.
    if (dialog.DoModal() != IDOK) return false;
    doc.m_values[static_cast<std::size_t>(index)] = dialog.m_value;
    doc.SetModifiedFlag();
    view.RefillValuesList();
    view.RebuildResultsTable();
    return true;
}
