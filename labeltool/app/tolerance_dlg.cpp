/*
 * Lets the user add or edit one variation of a tolerance or optimisation analysis: a geometric
 * change of labels, or a change of one property of a label, a circuit element or the problem. The
 * variation type fills the label tree, the chosen label fills the property tree, and the chosen
 * property gives the nominal value that unlocks the range fields. Label selections arrive through
 * a posted message, so a burst of them is handled once. ReadVariation checks the input and builds
 * the variation; OnAdd then appends it to the document or, when editing, closes the dialog so that
 * RunEditVariationDialog writes it back.
 */
#include "labeltool/app/tolerance_dlg.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/label_tree_pictures.h"
#include "labeltool/app/tgd_place_window.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/label_property_access.h"
#include "labeltool/engine/property_family.h"
#include "labeltool/engine/property_trees.h"
#include "labeltool/engine/tree_sink.h"
#include "labeltool/app/tree_ctrl_sink.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/image_list.h"

namespace {

// Searches depth first: an item, then its children, then its next sibling, so the first match in
// display order wins. A null start item, as from an empty tree, gives null.
HTREEITEM ToleranceDlgFindData(CTreeCtrl& tree, HTREEITEM item, std::uintptr_t data) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) == data) return item;
        if (HTREEITEM child = ToleranceDlgFindData(tree, tree.GetChildItem(item), data))
            return child;
    }
    return nullptr;
}

// Controls shown by the variation type: bit 0 geometric, bit 1 property.
struct ToleranceDlgShown {
    // A dialog item id. One the current form does not have is skipped by OnTypeChange, so the
    // table can serve both forms.
    int id;
    // Tested against 1 << type: type 0 gives bit value 1, type 1 gives 2. A row with mask 0 is
    // hidden for both types, and OnMethodChange then shows again those that the chosen operation
    // needs.
    unsigned mask;
};
constexpr ToleranceDlgShown kToleranceDlgShown[] = {
    {1035, 1}, {1036, 1}, {1037, 1}, {1038, 1}, {1009, 1}, {1051, 1}, {1007, 1}, {1160, 1},
    {1044, 1}, {1008, 1}, {1161, 1}, {1046, 1}, {1049, 2}, {1050, 2}, {1052, 2}, {1179, 2},
    {1165, 2}, {1180, 2}, {1166, 2}, {1025, 2}, {1079, 2}, {1080, 2}, {1081, 2}, {1164, 0},
    {1178, 0}, {1043, 0}, {1083, 0}, {1181, 0}, {1010, 0}, {1162, 0}, {1011, 0}, {1163, 0},
};

// Whole seconds since the system clock's epoch, used to stamp m_tSettings when the variations
// change.
std::int64_t ToleranceDlgNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Points into the document, so OnTypeChange can write the type through it and the next dialog for
// a new variation starts with that type. Null for a document that is neither of the two kinds.
int* ToleranceDlgRememberedType(CTGDDoc& doc) {
    if (auto* tolerance = dynamic_cast<CTADoc*>(&doc)) return &tolerance->m_nVariationType;
    if (auto* optimisation = dynamic_cast<COPDoc*>(&doc)) return &optimisation->m_nVariationType;
    return nullptr;
}

// Whether a label-selection message is on its way, one flag for each
// dialog class (the tolerance and the optimisation form).
bool& ToleranceDlgLabelsPending(bool optimisation) {
    // Static, so the flags outlive a dialog. OnInitDialog must therefore clear its flag, or a
    // message lost with a closed dialog would keep OnNotify from posting again.
    static bool tolerance = false;
    static bool variation = false;
    return optimisation ? variation : tolerance;
}

}  // namespace

CToleranceDlg::CToleranceDlg(CTGDView* view, CTGDDoc& doc, unsigned formId)
    : CDialog(formId), m_pView(view), m_doc(doc), m_nForm(formId), m_problem(&doc) {}

CToleranceDlg::~CToleranceDlg() = default;

// Moves the geometric numbers between edits and members, in the direction UpdateData asks for. The
// range fields are left out: ReadVariation parses them itself, with its own messages for blank and
// unreadable text.
void CToleranceDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kIdX, m_dX);
    DDX_Text(dx, kIdY, m_dY);
    DDX_Text(dx, kIdAngle, m_dAngle);
    if (IsOptimisationForm()) {
        DDX_Text(dx, kIdSecondX, m_dSecondX);
        DDX_Text(dx, kIdSecondY, m_dSecondY);
        DDX_Text(dx, kIdLowerAngle, m_dLowerAngle);
    }
}

// The order matters: the controls are attached before they are filled, the problem is opened
// before OnTypeChange lists its labels, and the type, operation and check boxes are set before
// OnTypeChange reads them. A stored variation is put in last, because its labels and property can
// be selected only in filled trees.
bool CToleranceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    TgdPlaceWindow(*this, 4, 24);
    m_labels.SubclassDlgItem(kIdLabels, this);
    m_properties.SubclassDlgItem(kIdProperties, this);
    m_propertyImages = MakeTgdTreeImages(kTgdBitmapQuantities);
    if (m_propertyImages != nullptr)
        m_properties.SetImageList(m_propertyImages.get(), TVSIL_NORMAL);
    m_type.SubclassDlgItem(kIdType, this);
    // A message of a dialog closed before it arrived is not coming.
    ToleranceDlgLabelsPending(IsOptimisationForm()) = false;
    // A failure is reported and the dialog still opens; without a problem FillLabelTree leaves the
    // label tree empty.
    try {
        // The label tree lists the labels the model uses: the model is loaded too.
        m_problem.Open(true, true);
        m_labels.SetProblem(m_problem.m_pProblem);
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
    }
    // The list position is the variation kind: the first string must be the geometric type (0),
    // the second the property type (1).
    m_type.AddString(LoadResString(IsOptimisationForm() ? 585 : 534));
    m_type.AddString(LoadResString(IsOptimisationForm() ? 586 : 535));
    // A new variation starts with the type last used in this document, or with the property type
    // when the document remembers none.
    if (!m_bEdit) {
        const int* remembered = ToleranceDlgRememberedType(m_doc);
        m_variation.m_nKind = remembered != nullptr ? *remembered : 1;
    }
    if (m_variation.m_nKind != 0 && m_variation.m_nKind != 1) m_variation.m_nKind = 0;
    m_type.SetCurSel(m_variation.m_nKind);
    const int operation = m_bEdit ? m_variation.m_nGeometricOperation : 0;
    // Relies on the ids of move, rotate and scale being consecutive and in the order of operations
    // 0, 1 and 2: a stored operation 2 checks kIdMove + 2, the scale button.
    for (int id : {kIdMove, kIdRotate, kIdScale}) CheckDlgButton(id, id == kIdMove + operation);
    CheckDlgButton(kIdInPercent, m_variation.m_bInPercent);
    CheckDlgButton(kIdFreeDirection, m_variation.m_bFreeDirection);
    if (IsOptimisationForm()) CheckDlgButton(kIdFromNominal, m_variation.m_bFromNominal);
    OnTypeChange();
    if (m_bEdit) {
        for (const CLLabel& label : m_variation.m_labels)
            m_labels.SelectLabelsByName(label.m_strName);
        // The selection is handled now, not when its message arrives.
        OnLabelsChanged();
        // The numbers by the form's mapping: a move of the optimisation form
        // without free direction keeps its first end in the first edits.
        const bool twoEnds = IsOptimisationForm() && m_variation.m_nGeometricOperation == 0 &&
                             !m_variation.m_bFreeDirection;
        // ReadVariation maps the numbers back the same way. A move from -2 to 3 in x is stored as
        // m_dFirstX = -2 and m_dX = 3, so the first edit shows -2 and the second 3. In the other
        // cases the first edit shows m_dX itself.
        m_dX = twoEnds ? m_variation.m_dFirstX : m_variation.m_dX;
        m_dY = twoEnds ? m_variation.m_dFirstY : m_variation.m_dY;
        m_dSecondX = m_variation.m_dX;
        m_dSecondY = m_variation.m_dY;
        m_dAngle = m_variation.m_dAngleOrFactor;
        m_dLowerAngle = m_variation.m_dLowerAngleOrFactor;
        UpdateData(false);
        // The property tree was refilled by OnLabelsChanged above, so the stored code can be
        // looked up in it. If it is not there, the selection made by the refill stays.
        if (!m_variation.IsGeometric()) {
            if (HTREEITEM item =
                    ToleranceDlgFindData(m_properties, m_properties.GetRootItem(),
                                         static_cast<std::uintptr_t>(m_variation.m_nPropertyCode)))
                m_properties.SelectItem(item);
            ShowNominal();
        }
        SetDlgItemText(kIdMaxOrTo, FormatNumber(m_variation.m_dMaxOrTo));
        if (IsOptimisationForm()) SetDlgItemText(kIdFrom, FormatNumber(m_variation.m_dFrom));
        CheckDlgButton(kIdInPercent, m_variation.m_bInPercent);
        CheckDlgButton(kIdFreeDirection, m_variation.m_bFreeDirection);
        if (m_variation.IsGeometric()) OnMethodChange();
        // When editing, the add button accepts the change and closes the dialog, so it is labelled
        // as OK.
        SetDlgItemText(kIdAdd, "&OK");
        SetDlgItemText(IDCANCEL, LoadResString(286));
        SetWindowText(LoadResString(536));
    } else {
        UpdateData(false);
    }
    return true;
}

// Any list position other than 0 counts as the property type, including the negative result for no
// selection.
int CToleranceDlg::CurrentType() const { return m_type.GetCurSel() == 0 ? 0 : 1; }

// Move is the fallback: it is returned when neither rotate nor scale is checked.
int CToleranceDlg::CurrentOperation() const {
    if (IsDlgButtonChecked(kIdRotate)) return 1;
    if (IsDlgButtonChecked(kIdScale)) return 2;
    return 0;
}

// Rebuilds the form for the chosen type. The table pass comes first because it also hides the rows
// with mask 0; OnMethodChange must run after it to show those the operation needs. The property
// type calls UpdateDescription itself, since OnMethodChange returns at once for that type. The
// type is stored in the document even if the dialog is cancelled later.
void CToleranceDlg::OnTypeChange() {
    const int type = CurrentType();
    const unsigned bit = 1u << type;
    for (const ToleranceDlgShown& row : kToleranceDlgShown) {
        if (CWnd* control = GetDlgItem(row.id))
            control->ShowWindow(row.mask & bit ? SW_SHOW : SW_HIDE);
    }
    FillLabelTree(type == 1);
    if (type == 1) {
        UpdateDescription();
        RefillPropertyTree();
    } else {
        OnMethodChange();
    }
    if (int* remembered = ToleranceDlgRememberedType(m_doc)) *remembered = type;
}

// Empties the tree first, so an earlier label selection is lost when the type changes. Geometric
// variations get neither the problem row nor circuit elements.
void CToleranceDlg::FillLabelTree(bool property) {
    m_labels.DeleteAllItems();
    if (!m_problem.m_pProblem) return;
    try {
        if (property) {
            // Property variations change the problem, labels of its own data
            // and circuit elements.
            m_labels.AddProblemItem();
            m_labels.FillLabels({1, 2, 3}, true);
            m_labels.AddCircuitElements(false);
        } else {
            m_labels.FillLabels({1, 2, 3}, false);
        }
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
    }
    // Filling can leave the tree scrolled down; this brings its first row back into view.
    if (HTREEITEM first = m_labels.GetRootItem()) m_labels.SelectSetFirstVisible(first);
}

// Clears the flag before doing the work, so that a selection change from here on posts a new
// message. An error while showing the labels in the model is reported, but the property tree is
// refilled all the same.
void CToleranceDlg::OnLabelsChanged() {
    ToleranceDlgLabelsPending(IsOptimisationForm()) = false;
    try {
        m_labels.ShowSelectedInModel();
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
    }
    RefillPropertyTree();
}

LRESULT CToleranceDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgLabelsChanged) {
        OnLabelsChanged();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// Shows a message as the single row of the property tree. Its item data is 0, which ShowNominal
// and ReadVariation both take as "no property chosen": the range is disabled and adding is
// refused.
void CToleranceDlg::SetPropertyTreeText(const std::string& text) {
    m_properties.DeleteAllItems();
    m_properties.InsertItem(TVIF_TEXT | TVIF_PARAM, text, 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
}

// Lists the properties of the one chosen label, circuit element or problem and sets m_target to it
// for ShowNominal. With no item or several items chosen, a message row stands in the tree instead.
// Does nothing for the geometric type.
void CToleranceDlg::RefillPropertyTree() {
    if (CurrentType() != 1) return;
    // The item handle becomes invalid when the tree is emptied, so the property's code is kept and
    // searched for after the refill. That way the same property stays chosen when the user goes
    // from one label to another that also has it.
    HTREEITEM previous = m_properties.GetSelectedItem();
    const std::uintptr_t previousData =
        previous != nullptr ? m_properties.GetItemData(previous) : 0;
    // Keeps OnNotify from reading a nominal value for each selection change during the refill;
    // ShowNominal is called once at the end. COM errors are caught below, so they do not skip the
    // reset.
    m_bRefilling = true;
    const std::vector<HTREEITEM> chosen = m_labels.GetSelectedItems();
    HTREEITEM item = chosen.size() == 1 ? chosen.front() : nullptr;
    const std::uintptr_t code = item != nullptr ? m_labels.GetItemData(item) : 0;
    try {
        if (chosen.size() > 1) {
            SetPropertyTreeText(LoadResString(801));
        } else if (code == 0) {
            SetPropertyTreeText(LoadResString(800));
        } else if (LabelTreeCategory(code) == CLabelTree::kCategoryCircuit) {
            // Sets m_target itself, or leaves a message row when the element cannot be read.
            RefillElementProperties(item, code);
        } else if (code == 10) {
            // Code 10 is the problem's own row; owner 2 is the value ReadVariation stores for the
            // problem too.
            m_target = CLLabel{};
            m_target.m_nOwner = 2;
            m_properties.DeleteAllItems();
            TgdTreeCtrlSink sink(m_properties);
            FillPropertyTreeFromProblem(sink, m_problem.m_pProblem);
        } else {
            m_target = CLLabel{};
            m_target.m_nOwner = 0;
            m_target.m_strName = m_labels.GetItemText(item);
            // Integer division takes the label kind out of the item code: codes 400 to 599 give
            // kind 2.
            m_target.m_nKind = static_cast<std::int32_t>(code / 200);
            const CvObject data = m_problem.m_pProblem.Object("DataDoc");
            if (!data) {
                SetPropertyTreeText(LoadResString(802));
            } else {
                const CvObject labels = data.Object("Labels", {Variant(m_target.m_nKind)});
                const CvObject label =
                    labels ? labels.Object("Item", {Variant(m_target.m_strName)}) : CvObject();
                // A missing label collection and a missing label get different messages, so both
                // objects are tested separately.
                if (!labels) {
                    SetPropertyTreeText(LoadResString(803));
                } else if (!label) {
                    SetPropertyTreeText(LoadResString(804));
                } else {
                    m_properties.DeleteAllItems();
                    TgdTreeCtrlSink sink(m_properties);
                    FillLabelPropertiesFromLabel(sink, label, g_nProblemType);
                }
            }
        }
    } catch (const ComError& error) {
        SetPropertyTreeText(std::string(error.what()));
    }
    HTREEITEM again =
        previousData != 0
            ? ToleranceDlgFindData(m_properties, m_properties.GetRootItem(), previousData)
            : nullptr;
    // The root row is the fallback when the earlier property is not in the new tree or nothing was
    // chosen before. After a message row that root has data 0, so ShowNominal clears the nominal
    // value.
    m_properties.SelectItem(again != nullptr ? again : m_properties.GetRootItem());
    m_bRefilling = false;
    ShowNominal();
}

// Fills the property tree for a circuit element. Each obstacle (version below 5.4, no circuit, no
// such device) leaves a message row and returns, so the caller can go on to restore the selection
// in every case.
void CToleranceDlg::RefillElementProperties(HTREEITEM item, std::uintptr_t code) {
    if (!CvVersionAtLeast(5, 4)) {
        SetPropertyTreeText(FormatResString(826, {"5.4"}));
        return;
    }
    m_target = CLLabel{};
    m_target.m_nOwner = 1;
    m_target.m_strName = m_labels.GetItemText(item);
    m_target.m_nKind = LabelTreeKind(code);
    const CvObject& problem = m_problem.m_pProblem;
    CvObject circuit;
    // An error here is not reported by itself: the circuit object stays empty and the test below
    // shows the message. The device lookup works the same way.
    try {
        problem.Call("LoadCircuit");
        circuit = problem.Object("Circuit");
    } catch (const ComError&) {
    }
    if (!circuit) {
        SetPropertyTreeText(LoadResString(827));
        return;
    }
    CvObject device;
    try {
        device = circuit.Object("Devices").Object("Item", {Variant(m_target.m_strName)});
    } catch (const ComError&) {
    }
    if (!device) {
        SetPropertyTreeText(LoadResString(828));
        return;
    }
    m_properties.DeleteAllItems();
    TgdTreeCtrlSink sink(m_properties);
    FillElementPropertyTreeFromDevice(sink, device, g_nProblemType);
}

// The two "from" controls may be missing from a form, hence the null test.
void CToleranceDlg::EnableRange(bool enable) {
    for (int id : {kIdMaxOrTo, kIdInPercent, kIdFrom, kIdFromNominal}) {
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable);
    }
}

// Reads the present value of the chosen property of m_target and enables the range fields only if
// it is a plain number. Message rows have data 0 and so clear and lock the range. Needs m_target
// to match the tree, which RefillPropertyTree sees to.
void CToleranceDlg::ShowNominal() {
    HTREEITEM item = m_properties.GetSelectedItem();
    const std::uintptr_t data = item != nullptr ? m_properties.GetItemData(item) : 0;
    if (data == 0) {
        EnableRange(false);
        SetDlgItemText(kIdNominal, "");
        return;
    }
    std::string text;
    bool number = false;
    try {
        LabelPropertyAccess access;
        access.CopyProblem(m_problem);
        if (!access.Bind(m_target, static_cast<int>(data))) {
            text = LoadResString(291);
        } else {
            bool ok = false;
            const double value = access.GetValue(&ok);
            // The two marker values are compared before ok is looked at, so they show their own
            // text whatever ok holds. If ok is false for another value, the nominal text stays
            // empty and the range is locked.
            if (value == kNonlinearValue) {
                text = LoadResString(388);
            } else if (value == kFormulaValue) {
                text = LoadResString(389);
            } else if (ok) {
                text = FormatNumber(value);
                number = true;
            }
        }
    } catch (const ComError& error) {
        text = std::string(error.what());
    }
    SetDlgItemText(kIdNominal, text);
    EnableRange(number);
}

// Adapts fields and captions to the geometric operation. It has to run after a change of operation
// or of free direction, since both decide which edits are visible.
void CToleranceDlg::OnMethodChange() {
    if (CurrentType() != 0) return;
    const int operation = CurrentOperation();
    const bool angle = operation != 0;
    for (int id : {1164, kIdAngle, 1043, 1083, kIdLowerAngle}) {
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(angle ? SW_SHOW : SW_HIDE);
    }
    // The second pair of edits is needed just for an optimisation move along fixed axes, which has
    // two ends; with free direction a single distance is entered.
    const bool second =
        IsOptimisationForm() && operation == 0 && !IsDlgButtonChecked(kIdFreeDirection);
    for (int id : {1010, kIdSecondX, 1011, kIdSecondY}) {
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(second ? SW_SHOW : SW_HIDE);
    }
    CWnd* freeDirection = GetDlgItem(kIdFreeDirection);
    if (operation == 0) {
        if (freeDirection != nullptr) freeDirection->EnableWindow(true);
        SetDlgItemText(kIdGroup, LoadResString(539));
        const bool free = IsDlgButtonChecked(kIdFreeDirection) != 0;
        // With free direction the first edit holds the distance "dr" and the y edit is hidden.
        // Otherwise it holds dx, or dx1, the first end, on the optimisation form.
        SetDlgItemText(1007, free ? "dr=" : IsOptimisationForm() ? "dx1=" : "dx=");
        SetDlgItemText(1008, IsOptimisationForm() ? "dy1=" : "dy=");
        for (int id : {kIdY, 1008}) {
            if (CWnd* control = GetDlgItem(id)) control->ShowWindow(free ? SW_HIDE : SW_SHOW);
        }
    } else {
        SetDlgItemText(kIdGroup, LoadResString(operation == 1 ? 537 : 538));
        SetDlgItemText(1007, "x0=");
        SetDlgItemText(1008, "y0=");
        SetDlgItemText(1164, LoadResString(operation == 1 ? 288 : 290));
        SetDlgItemText(1043, operation == 1 ? LoadResString(289) : std::string());
        // The box is disabled but keeps its check mark, so going back to move restores the choice.
        // ReadVariation stores the mark for rotate and scale too, but tests it only together with
        // operation 0.
        if (freeDirection != nullptr) freeDirection->EnableWindow(false);
        for (int id : {kIdY, 1008}) {
            if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_SHOW);
        }
    }
    UpdateDescription();
}

// For example, a move without free direction uses text 550 on the tolerance form and 550 + 27 =
// 577 on the optimisation form.
void CToleranceDlg::UpdateDescription() {
    unsigned id = 0;
    if (CurrentType() == 1) {
        id = 548;
    } else {
        switch (CurrentOperation()) {
            case 0:
                id = IsDlgButtonChecked(kIdFreeDirection) ? 549 : 550;
                break;
            case 1:
                id = 551;
                break;
            default:
                id = 552;
                break;
        }
    }
    // The optimisation form's texts stand 27 ids further on.
    SetDlgItemText(kIdDescription, LoadResString(IsOptimisationForm() ? id + 27 : id));
}

// The first label change posts one message and sets the flag; further changes find the flag set
// and post nothing until OnLabelsChanged clears it. Selecting ten labels in one go thus refills
// the property tree once, after the tree has finished its own work.
bool CToleranceDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == TVN_SELCHANGED && static_cast<int>(header->idFrom) == kIdLabels) {
        bool& pending = ToleranceDlgLabelsPending(IsOptimisationForm());
        if (!pending) {
            pending = true;
            PostMessage(kMsgLabelsChanged);
        }
    } else if (header->code == TVN_SELCHANGED &&
               static_cast<int>(header->idFrom) == kIdProperties && !m_bRefilling) {
        ShowNominal();
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

bool CToleranceDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kIdType && code == CBN_SELCHANGE) {
        OnTypeChange();
        return true;
    }
    if ((id == kIdMove || id == kIdRotate || id == kIdScale || id == kIdFreeDirection) &&
        code == BN_CLICKED) {
        // The base class handles the click first; OnMethodChange then reads the buttons and adapts
        // the form.
        const bool handled = CDialog::OnCommand(wParam, lParam);
        OnMethodChange();
        return handled;
    }
    if (id == kIdAdd && code == BN_CLICKED) {
        OnAdd();
        return true;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The dialog's default OK must not close it unchecked: it takes the same path as the add button,
// so a refused input keeps the dialog open.
void CToleranceDlg::OnOK() { OnAdd(); }

// Builds the variation in a copy and replaces m_variation only after all checks have passed, so a
// refusal leaves it as it was. False means the input was refused. COM errors pass through to
// OnAdd.
bool CToleranceDlg::ReadVariation() {
    EngineUi& ui = CurrentEngineUi();
    if (!UpdateData(true)) return false;
    // Starting from the held variation keeps the values of fields that the chosen type does not
    // read; the labels are cleared because they are collected anew.
    CLVariation variation = m_variation;
    variation.m_labels.clear();
    // One entry per chosen item: a label, a circuit element or the problem.
    for (HTREEITEM item : m_labels.GetSelectedItems()) {
        const std::uintptr_t code = m_labels.GetItemData(item);
        if (code == 0) continue;
        CLLabel label;
        label.m_strName = m_labels.GetItemText(item);
        switch (LabelTreeCategory(code)) {
            case CLabelTree::kCategoryLabel:
                label.m_nOwner = 0;
                label.m_nKind = LabelTreeKind(code);
                break;
            case CLabelTree::kCategoryCircuit:
                label.m_nOwner = 1;
                label.m_nKind = LabelTreeKind(code);
                break;
            case CLabelTree::kCategoryProblem:
                label.m_nOwner = 2;
                label.m_nKind = 0;
                break;
            default:
                // Continues the loop over the items, so a row of another category adds no label.
                continue;
        }
        variation.m_labels.push_back(label);
    }
    if (variation.m_labels.empty()) {
        ui.ShowMessage(LoadResString(130));
        return false;
    }
    variation.m_nKind = CurrentType();
    if (variation.m_nKind == 1) {
        HTREEITEM item = m_properties.GetSelectedItem();
        const std::uintptr_t code = item != nullptr ? m_properties.GetItemData(item) : 0;
        if (code == 0) {
            ui.ShowMessage(LoadResString(155));
            return false;
        }
        variation.m_nPropertyCode = static_cast<std::int32_t>(code);
        // Returns false after telling the user why: blank text and text that is not a number have
        // different messages. The callers chain the calls with ||, so the first refused field ends
        // the check and just one message appears.
        auto parse = [&](int id, double& value) {
            const std::string text = GetDlgItemText(id);
            if (text.find_first_not_of(" \t") == std::string::npos) {
                ui.ShowMessage(LoadResString(818));
                return false;
            }
            if (ParseDouble(text, value) < 0) {
                ui.ShowMessage(LoadResString(157));
                return false;
            }
            return true;
        };
        if (IsOptimisationForm()) {
            if (!parse(kIdFrom, variation.m_dFrom) || !parse(kIdMaxOrTo, variation.m_dMaxOrTo))
                return false;
            // Equal ends pass: from 5 to 5 is accepted, from 5 to 4 is refused.
            if (variation.m_dMaxOrTo < variation.m_dFrom) {
                ui.ShowMessage(LoadResString(831));
                return false;
            }
            variation.m_bFromNominal = IsDlgButtonChecked(kIdFromNominal) != 0;
        } else {
            if (!parse(kIdMaxOrTo, variation.m_dMaxOrTo)) return false;
            // Written as a negation so that a NaN is refused as well as zero and negative numbers.
            if (!(variation.m_dMaxOrTo > 0)) {
                ui.ShowMessage(LoadResString(819));
                return false;
            }
            // The tolerance form offers no choice here: its range is always marked as relative to
            // the nominal value.
            variation.m_bFromNominal = true;
        }
        variation.m_bInPercent = IsDlgButtonChecked(kIdInPercent) != 0;
    } else {
        variation.m_nGeometricOperation = CurrentOperation();
        variation.m_bFreeDirection = IsDlgButtonChecked(kIdFreeDirection) != 0;
        const int operation = variation.m_nGeometricOperation;
        const bool twoEnds = IsOptimisationForm() && operation == 0 && !variation.m_bFreeDirection;
        // With two ends, m_dX and m_dY hold the second end and the first edits go to m_dFirstX and
        // m_dFirstY; OnInitDialog undoes this mapping. In the other cases the first edits are
        // stored directly.
        variation.m_dX = twoEnds ? m_dSecondX : m_dX;
        variation.m_dY = twoEnds ? m_dSecondY : m_dY;
        if (twoEnds) {
            variation.m_dFirstX = m_dX;
            variation.m_dFirstY = m_dY;
        }
        variation.m_dAngleOrFactor = m_dAngle;
        if (IsOptimisationForm()) variation.m_dLowerAngleOrFactor = m_dLowerAngle;
        // Holds the id of the message for the first rule broken; 0 means accepted.
        unsigned refusal = 0;
        if (!IsOptimisationForm()) {
            // A rotation or scale needs a positive number, and so does the distance of a free
            // move. A move along the axes may be negative, but not zero in both: dx = 0 with dy =
            // -0.1 passes.
            if (operation == 1 && !(m_dAngle > 0))
                refusal = 822;
            else if (operation == 2 && !(m_dAngle > 0))
                refusal = 823;
            else if (operation == 0 && variation.m_bFreeDirection && !(m_dX > 0))
                refusal = 820;
            else if (operation == 0 && !variation.m_bFreeDirection && m_dX == 0 && m_dY == 0)
                refusal = 821;
        } else {
            // The sign of the scale factors is tested before their order: 2 with lower 0 gives
            // 823, while 1 with lower 2 gives 831. Angles may be negative, so -5 to 5 passes. A
            // move with two ends is refused only when all four numbers are zero.
            if (operation == 2 && (!(m_dAngle > 0) || !(m_dLowerAngle > 0)))
                refusal = 823;
            else if (operation != 0 && m_dAngle < m_dLowerAngle)
                refusal = 831;
            else if (operation == 0 && variation.m_bFreeDirection && !(m_dX > 0))
                refusal = 820;
            else if (twoEnds && m_dX == 0 && m_dY == 0 && m_dSecondX == 0 && m_dSecondY == 0)
                refusal = 832;
        }
        if (refusal != 0) {
            ui.ShowMessage(LoadResString(refusal));
            return false;
        }
    }
    variation.UpdateTexts();
    m_variation = std::move(variation);
    return true;
}

// When adding, the dialog stays open after the variation is appended, so several can be added in a
// row. When editing, the document is not touched here; the caller stores the result after the
// dialog closes.
void CToleranceDlg::OnAdd() {
    try {
        if (!ReadVariation()) return;
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
        return;
    }
    if (m_bEdit) {
        EndDialog(IDOK);
        return;
    }
    m_doc.m_variations.push_back(m_variation);
    m_doc.m_tSettings = ToleranceDlgNow();
    m_doc.SetModifiedFlag();
    if (m_pView != nullptr) {
        m_pView->RefillSettingsPage();
        m_pView->RebuildResultsTable();
    }
}

// The result of DoModal is not needed: OnAdd has already put each added variation into the
// document and refreshed the view.
void RunAddVariationDialog(CTGDView& view, CTGDDoc& doc) {
    if (g_nAnalysisKind == kOptimization) {
        CVariationDlg dialog(&view, doc);
        dialog.DoModal();
    } else {
        CToleranceDlg dialog(&view, doc);
        dialog.DoModal();
    }
}

// The dialog edits a copy, so cancelling leaves the document as it was and returns false, as does
// an index outside the list. m_bEdit and m_variation must be set before DoModal, because
// OnInitDialog reads them.
bool RunEditVariationDialog(CTGDView& view, CTGDDoc& doc, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= doc.m_variations.size()) return false;
    CToleranceDlg dialog(&view, doc, g_nAnalysisKind == kOptimization ? 196 : 186);
    dialog.m_bEdit = true;
    dialog.m_variation = doc.m_variations[static_cast<std::size_t>(index)];
    if (dialog.DoModal() == IDCANCEL) return false;
    doc.m_variations[static_cast<std::size_t>(index)] = dialog.m_variation;
    doc.m_tSettings = ToleranceDlgNow();
    doc.SetModifiedFlag();
    view.RefillSettingsPage();
    view.RebuildResultsTable();
    return true;
}
