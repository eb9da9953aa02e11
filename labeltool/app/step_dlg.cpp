/*
 * Turns the state of a dialog's controls into a CLAction and hands it to the view. The label
 * selection decides what the property tree offers, and the chosen property decides which value is
 * read back, so a change runs from OnLabelsChanged through RefreshPropertyTree to
 * RefreshCurrentValue. BuildAction goes the other way: it checks the controls and fills m_action,
 * which Accept passes on. The label tree reads through the problem it was last given, so
 * FollowWorkProblem has to run after each call to the view that may have replaced that problem.
 * Most handlers report a ComError by themselves and leave the dialog open.
 */
#include "labeltool/app/step_dlg.h"

#include "labeltool/app/label_tree_pictures.h"

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_place_window.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/label_property_access.h"
#include "labeltool/engine/property_family.h"
#include "labeltool/engine/property_trees.h"
#include "labeltool/engine/tree_sink.h"
#include "platform/resources.h"
#include "platform/win/image_list.h"

namespace {

// The engine's property items, put into the dialog's property tree.
class StepDlgTreeSink : public TreeSink {
  public:
    explicit StepDlgTreeSink(CTreeCtrl& tree) : m_tree(tree) {}
    // An Item is the tree handle held as a number, with kRoot standing for TVI_ROOT. The same
    // picture serves the normal and the selected state, and `data` is stored as the item data,
    // where the dialog later reads the property code.
    Item InsertItem(Item parent, const std::string& text, int image, std::int64_t data) override {
        HTREEITEM item = m_tree.InsertItem(
            text, image, image, parent == kRoot ? TVI_ROOT : reinterpret_cast<HTREEITEM>(parent),
            TVI_LAST);
        m_tree.SetItemData(item, static_cast<std::uintptr_t>(data));
        return reinterpret_cast<Item>(item);
    }
    void Expand(Item item) override {
        m_tree.Expand(reinterpret_cast<HTREEITEM>(item), TVE_EXPAND);
    }
    // Counts along the top-level siblings from 0. An index past the last one gives kRoot, not a
    // null handle.
    Item GetRootItem(int index) const override {
        HTREEITEM item = m_tree.GetRootItem();
        for (int i = 0; i < index && item != nullptr; ++i) item = m_tree.GetNextSiblingItem(item);
        return item == nullptr ? kRoot : reinterpret_cast<Item>(item);
    }

  private:
    CTreeCtrl& m_tree;
};

// Which controls each step type shows (bit 0 move, bit 1 change properties).
struct StepDlgShown {
    int id;
    // Mask 0 hides a control for both step types. Such controls are shown afterwards by the code
    // that knows more: the angle fields by OnGeometryChanged, the "Now" fields by
    // OnStepTypeChanged.
    unsigned mask;
};
constexpr StepDlgShown kStepDlgByType[] = {
    {1035, 1}, {1036, 1}, {1037, 1}, {1038, 1}, {1051, 1}, {1007, 1}, {1160, 1}, {1044, 1},
    {1008, 1}, {1161, 1}, {1046, 1}, {1049, 2}, {1050, 2}, {1052, 2}, {1179, 2}, {1053, 2},
    {1010, 2}, {1165, 2}, {1164, 0}, {1178, 0}, {1043, 0}, {1180, 0}, {1166, 0},
};

// The item of `tree` whose data is `data`, searched depth first.
HTREEITEM StepDlgFindData(const CTreeCtrl& tree, HTREEITEM first, std::uintptr_t data) {
    // Goes through `first` and its following siblings and looks into each one's children before
    // moving on, so the first match from the top wins. An empty tree passes null and gets null
    // back.
    for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) == data) return item;
        if (HTREEITEM found = StepDlgFindData(tree, tree.GetChildItem(item), data)) return found;
    }
    return nullptr;
}

}  // namespace

CStepDlg::CStepDlg(CSAView* view, CLProblem* problem, Mode mode)
    : CDialog(kTgdIddStep), m_pView(view), m_pProblem(problem), m_mode(mode) {}

CStepDlg::~CStepDlg() = default;

// Runs in both directions: UpdateData(true) in BuildAction reads the three fields into the
// members, UpdateData(false) in OnInitDialog writes them out.
void CStepDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kIdX, m_dX);
    DDX_Text(dx, kIdY, m_dY);
    DDX_Text(dx, kIdAngle, m_dAngle);
}

// String id 0 clears the control's text, which OnGeometryChanged uses for labels that do not
// apply.
void CStepDlg::ShowText(int id, unsigned stringId) {
    SetDlgItemText(id, stringId == 0 ? std::string() : LoadResString(stringId));
}

bool CStepDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    TgdPlaceWindow(*this, 4, 24);
    m_labels.SubclassDlgItem(kIdLabels, this);
    m_properties.SubclassDlgItem(kIdProperties, this);
    m_propertyImages = MakeTgdTreeImages(kTgdBitmapQuantities);
    if (m_propertyImages != nullptr)
        m_properties.SetImageList(m_propertyImages.get(), TVSIL_NORMAL);
    m_stepType.SubclassDlgItem(kIdStepType, this);
    m_method.SubclassDlgItem(kIdMethod, this);
    // The order of these strings is part of the logic: list index 0 means a geometric step and 1 a
    // property step. The method list's indexes are likewise used directly as m_nOperation, so its
    // strings must stay in the order of the operation values.
    for (unsigned id : {378u, 379u}) m_stepType.AddString(LoadResString(id));
    for (unsigned id : {380u, 381u, 382u}) m_method.AddString(LoadResString(id));
    CSADoc* doc = m_pView != nullptr ? m_pView->GetSerialDocument() : nullptr;
    // A new action starts with the step type and method last stored in the document; an edited
    // action keeps its own.
    if (m_mode != kEditMode && doc != nullptr) {
        m_action.m_nKind = doc->m_nStepType;
        m_action.m_nOperation = doc->m_nPropertyChangeMethod;
    }
    // Values outside 0 to 2 fall back to defaults before they are used as list indexes. Kind 2
    // passes this check, selects list index 1 below, and OnStepTypeChanged then stores it as 1.
    if (m_action.m_nKind < 0 || m_action.m_nKind > 2) m_action.m_nKind = 0;
    if (m_action.m_nOperation < 0 || m_action.m_nOperation > 2) m_action.m_nOperation = kIncreaseBy;
    try {
        if (m_pProblem != nullptr) {
            // The problem must be open before the trees are filled from it. If that fails, the
            // dialog ends here with the lists unselected and the trees empty.
            if (!m_pProblem->Open(true, m_pProblem->m_nStep == 0)) {
                EndDialog(IDCANCEL);
                return true;
            }
            m_labels.SetProblem(m_pProblem->m_pProblem);
        }
        // Both selections must be set before the two handlers run, because these read the step
        // type and method from the lists and not from m_action.
        m_stepType.SetCurSel(m_action.m_nKind == 0 ? 0 : 1);
        m_method.SetCurSel(m_action.m_nOperation);
        OnStepTypeChanged();
        OnMethodChanged();
        const int geometry = m_action.m_nGeometricOperation;
        // Record and insert mode start with displacement checked; edit mode checks the button of
        // the action's own operation.
        CheckDlgButton(kIdDisplacement, m_mode == kEditMode ? geometry == kMove : 1);
        CheckDlgButton(kIdRotation, m_mode == kEditMode && geometry == kRotate);
        CheckDlgButton(kIdScaling, m_mode == kEditMode && geometry == kScale);
        if (m_mode == kInsertMode) {
            ShowText(kIdAddStep, 283);
            ShowText(kIdAddSubstep, 284);
            SetWindowText(LoadResString(285));
        } else if (m_mode == kEditMode) {
            for (const CLLabel& label : m_action.m_labels)
                m_labels.SelectLabelsByName(label.m_strName);
            // Called directly, without waiting for the posted message: for a property action the
            // property tree must be filled now, because the search for the action's property code
            // further down looks in it.
            OnLabelsChanged();
            m_dX = m_action.m_dX;
            m_dY = m_action.m_dY;
            m_dAngle = m_action.m_dAngleOrFactor;
            UpdateData(false);
            for (int id : {kIdAddStep, kIdAddSubstep, kIdRepeatWhilePossible})
                GetDlgItem(id)->ShowWindow(SW_HIDE);
            // The second row of buttons goes; the dialog loses its height.
            CRect repeat, whilePossible, window;
            GetDlgItem(kIdRepeatLast)->GetWindowRect(&repeat);
            // The height to remove is the distance between the tops of the two button rows. With
            // tops at 400 and 430, for example, the window becomes 30 pixels lower while its width
            // and position stay.
            GetDlgItem(kIdRepeatWhilePossible)->GetWindowRect(&whilePossible);
            GetWindowRect(&window);
            SetWindowPos(nullptr, 0, 0, window.Width(),
                         window.Height() - (whilePossible.top - repeat.top),
                         SWP_NOMOVE | SWP_NOZORDER);
            // In edit mode this button takes the part of OK; OnCommand sends its click to OnOK.
            SetDlgItemText(kIdRepeatLast, "&OK");
            ShowText(IDCANCEL, 286);
            SetWindowText(LoadResString(287));
            if (!m_action.IsGeometric()) {
                if (HTREEITEM item =
                        StepDlgFindData(m_properties, m_properties.GetRootItem(),
                                        static_cast<std::uintptr_t>(m_action.m_nPropertyCode)))
                    m_properties.SelectItem(item);
                SetDlgItemText(kIdValue, FormatNumber(m_action.m_dValue));
            }
        }
        // OnStepTypeChanged ran before the radio buttons were checked, so the captions and angle
        // fields are set again from the final choice. For a property step this returns at once.
        OnGeometryChanged();
        if (m_mode == kRecordMode) UpdateRepeatButtons();
    } catch (const ComError& error) {
        ReportCvCallError(error, 0);
    }
    return true;
}

void CStepDlg::ShowStepTypeGroup(int kind) {
    const unsigned bit = kind == 0 ? 1u : 2u;
    // Kind 0 tests bit 1, any other kind bit 2. With kind 1 the property tree (mask 2) is shown
    // and the dx field (mask 1) hidden. Ids without a control in the dialog are skipped.
    for (const StepDlgShown& row : kStepDlgByType) {
        if (CWnd* control = GetDlgItem(row.id))
            control->ShowWindow((row.mask & bit) ? SW_SHOW : SW_HIDE);
    }
}

// A list without a selection counts as a geometric step. Rebuilding the label tree drops the
// user's label selection, so the first root item is selected afterwards and the dependent controls
// are refreshed from that.
void CStepDlg::OnStepTypeChanged() {
    const int kind = m_stepType.GetCurSel() == 1 ? 1 : 0;
    m_action.m_nKind = kind;
    ShowStepTypeGroup(kind);
    // ShowStepTypeGroup has just hidden these two. They come back only in record mode, the one
    // mode in which RefreshCurrentValue fills them.
    if (kind != 0 && m_mode == kRecordMode) {
        for (int id : {kIdNowLabel, kIdNow}) GetDlgItem(id)->ShowWindow(SW_SHOW);
    }
    m_labels.DeleteAllItems();
    if (m_pProblem == nullptr) {
        // No problem to read: the trees stay empty.
    } else if (kind != 0) {
        // The problem itself can be the target of a property change but not of a geometric one, so
        // its item is added only here.
        m_labels.AddProblemItem();
        m_labels.FillLabels({1, 2, 3}, true);
    } else {
        m_labels.FillLabels({1, 2, 3}, false);
    }
    if (HTREEITEM first = m_labels.GetRootItem()) m_labels.SelectSetFirstVisible(first);
    if (kind != 0)
        RefreshPropertyTree();
    else
        OnGeometryChanged();
    // OnInitDialog reads this back outside edit mode, so the next such dialog on the document
    // starts with the same step type.
    if (CSADoc* doc = m_pView != nullptr ? m_pView->GetSerialDocument() : nullptr)
        doc->m_nStepType = kind;
}

void CStepDlg::OnGeometryChanged() {
    if (m_action.m_nKind != 0) return;
    // With neither button checked the step is a displacement. The x and y fields are shared: they
    // hold dx and dy for a displacement, x0 and y0 for a rotation or scaling.
    const bool rotation = IsDlgButtonChecked(kIdRotation) != 0;
    const bool scaling = IsDlgButtonChecked(kIdScaling) != 0;
    ShowText(kIdGeometryGroup, rotation ? 521 : scaling ? 522 : 520);
    SetDlgItemText(kIdXLabel, rotation || scaling ? "x0=" : "dx=");
    SetDlgItemText(kIdYLabel, rotation || scaling ? "y0=" : "dy=");
    ShowText(kIdAngleLabel, rotation ? 288 : scaling ? 290 : 0);
    // Only a rotation has a unit text; for a scaling the unit control is shown but empty.
    ShowText(kIdAngleUnit, rotation ? 289 : 0);
    for (int id : {kIdAngle, kIdAngleLabel, kIdAngleUnit})
        GetDlgItem(id)->ShowWindow(rotation || scaling ? SW_SHOW : SW_HIDE);
}

void CStepDlg::OnMethodChanged() {
    const int operation = m_method.GetCurSel();
    // GetCurSel gives a negative number when nothing is selected; the method is then kIncreaseBy,
    // the same fallback as in BuildAction.
    m_action.m_nOperation = operation < 0 ? kIncreaseBy : operation;
    ShowText(kIdValueLabel, m_action.m_nOperation == kSetTo        ? 390
                            : m_action.m_nOperation == kIncreaseBy ? 391
                                                                   : 392);
}

void CStepDlg::PropertyTreeMessage(unsigned stringId) {
    m_properties.DeleteAllItems();
    HTREEITEM item = m_properties.InsertItem(LoadResString(stringId), 0, 0, TVI_ROOT, TVI_LAST);
    // Data 0 marks the item as a message. RefreshCurrentValue and BuildAction take code 0 as "no
    // property chosen", so the text can be selected but never used as a property.
    m_properties.SetItemData(item, 0);
}

void CStepDlg::RefreshPropertyTree() {
    // While this is set, OnNotify ignores the property tree's selection changes; otherwise
    // emptying and refilling the tree could read values for items in passing. The value is read
    // once, after the filling.
    m_bFillingProperties = true;
    try {
        FillPropertyTree();
    } catch (...) {
        // The flag must also be cleared on an error, or the user's later choices in the property
        // tree would be ignored.
        m_bFillingProperties = false;
        throw;
    }
    m_bFillingProperties = false;
    RefreshCurrentValue();
}

void CStepDlg::FillPropertyTree() {
    // The code of the property selected so far, kept so that the same property can be selected
    // again for the newly chosen label. It is 0 when nothing or only a message item was selected.
    const std::uintptr_t before = m_properties.GetSelectedItem() != nullptr
                                      ? m_properties.GetItemData(m_properties.GetSelectedItem())
                                      : 0;
    const std::vector<HTREEITEM> selected = m_labels.GetSelectedItems();
    // Properties are offered for exactly one item: no selection, or an item without a code, gives
    // message 800, and two or more items give 801.
    if (selected.empty() || m_labels.GetItemData(selected[0]) == 0) return PropertyTreeMessage(800);
    if (selected.size() > 1) return PropertyTreeMessage(801);
    const std::uintptr_t code = m_labels.GetItemData(selected[0]);
    if (m_pProblem == nullptr) return;
    const CvObject& problem = m_pProblem->m_pProblem;
    StepDlgTreeSink sink(m_properties);
    switch (LabelTreeCategory(code)) {
        case CLabelTree::kCategoryProblem:
            // Owner, name and kind tell ReadCurrentValue later whose property the tree shows, so
            // they must be set together with the tree's content.
            m_nPropertyOwner = 2;
            m_strPropertyName.clear();
            m_nPropertyKind = 0;
            m_properties.DeleteAllItems();
            FillPropertyTreeFromProblem(sink, problem);
            break;
        case CLabelTree::kCategoryLabel: {
            // These are set before the lookups that can still fail. A failed lookup leaves only a
            // message item with code 0, for which RefreshCurrentValue does not call
            // ReadCurrentValue.
            m_nPropertyOwner = 0;
            m_strPropertyName = m_labels.GetItemText(selected[0]);
            m_nPropertyKind = LabelTreeKind(code);
            const CvObject data = problem.Object("DataDoc");
            if (!data) return PropertyTreeMessage(802);
            const CvObject labels =
                data.Object("Labels", {Variant(std::int32_t{LabelTreeKind(code)})});
            CvObject found;
            const std::string name = m_labels.GetItemText(selected[0]);
            const long count = labels ? labels.Long("Count") : 0;
            if (count == 0) return PropertyTreeMessage(803);
            // The collection counts from 1, so the loop runs from 1 to Count inclusive and stops
            // at the first label with the wanted name.
            for (long i = 1; i <= count && !found; ++i) {
                CvObject label = labels.Object("Item", {Variant(std::int32_t(i))});
                if (label.Text("Name") == name) found = label;
            }
            if (!found) return PropertyTreeMessage(804);
            m_properties.DeleteAllItems();
            FillLabelPropertiesFromLabel(sink, found,
                                         static_cast<int>(problem.Long("ProblemType")));
            break;
        }
        default:
            // Circuit elements are not offered in this build.
            return PropertyTreeMessage(800);
    }
    // Code 0 is not searched for, since it stands for no property. If the new owner lacks the
    // earlier property, the root item is selected.
    HTREEITEM again =
        before != 0 ? StepDlgFindData(m_properties, m_properties.GetRootItem(), before) : nullptr;
    m_properties.SelectItem(again != nullptr ? again : m_properties.GetRootItem());
}

void CStepDlg::OnLabelsChanged() {
    if (m_pProblem == nullptr) return;
    // Errors are caught here because the posted message reaches this method through OnWndMsg,
    // which has no handler of its own.
    try {
        m_labels.ShowSelectedInModel();
        if (m_action.m_nKind != 0) RefreshPropertyTree();
    } catch (const ComError& error) {
        ReportCvCallError(error, 0);
    }
}

bool CStepDlg::BuildAction() {
    if (!UpdateData(true)) return false;
    // All changes go into a copy, so a refused action leaves m_action as it was.
    CLAction action = m_action;
    action.m_labels.clear();
    for (HTREEITEM item : m_labels.GetSelectedItems()) {
        const std::uintptr_t code = m_labels.GetItemData(item);
        // Items with data 0 stand for no label. If only such items are selected, the list stays
        // empty and the action is refused below.
        if (code == 0) continue;
        CLLabel label;
        const int category = LabelTreeCategory(code);
        label.m_nOwner = category == CLabelTree::kCategoryCircuit   ? kOwnerCircuitElement
                         : category == CLabelTree::kCategoryProblem ? kOwnerProblem
                                                                    : kOwnerDataLabel;
        label.m_strName = m_labels.GetItemText(item);
        label.m_nKind = LabelTreeKind(code);
        action.m_labels.push_back(label);
    }
    if (action.m_labels.empty()) {
        CurrentEngineUi().ShowMessage(LoadResString(130));
        return false;
    }
    action.m_nKind = m_stepType.GetCurSel() == 1 ? 1 : 0;
    if (action.m_nKind != 0) {
        HTREEITEM property = m_properties.GetSelectedItem();
        const std::uintptr_t code = property != nullptr ? m_properties.GetItemData(property) : 0;
        if (code == 0) {
            CurrentEngineUi().ShowMessage(LoadResString(155));
            return false;
        }
        action.m_nPropertyCode = static_cast<std::int32_t>(code);
        action.m_nOperation = m_method.GetCurSel() < 0 ? kIncreaseBy : m_method.GetCurSel();
        if (CSADoc* doc = m_pView != nullptr ? m_pView->GetSerialDocument() : nullptr)
            doc->m_nPropertyChangeMethod = action.m_nOperation;
        std::string text = GetDlgItemText(kIdValue);
        // Only the first 100 characters of the value are parsed.
        if (text.size() > 100) text.resize(100);
        double value = 0;
        // Only a positive result goes on; zero and negative results are refused with different
        // messages.
        const int parsed = ParseDouble(text, value);
        if (parsed == 0) {
            CurrentEngineUi().ShowMessage(LoadResString(156));
            return false;
        }
        if (parsed < 0) {
            CurrentEngineUi().ShowMessage(LoadResString(157));
            return false;
        }
        // Increasing by 0 would change nothing. The other methods accept 0 as a value.
        if (action.m_nOperation == kIncreaseBy && value == 0) {
            CurrentEngineUi().ShowMessage(LoadResString(158));
            return false;
        }
        action.m_dValue = value;
    } else {
        action.m_nGeometricOperation = IsDlgButtonChecked(kIdRotation)  ? kRotate
                                       : IsDlgButtonChecked(kIdScaling) ? kScale
                                                                        : kMove;
        action.m_dX = m_dX;
        action.m_dY = m_dY;
        action.m_dAngleOrFactor = m_dAngle;
        // Only a displacement of zero in both directions is refused: dx=0 with dy=5 is accepted.
        if (action.m_nGeometricOperation == kMove && m_dX == 0 && m_dY == 0) {
            CurrentEngineUi().ShowMessage(LoadResString(159));
            return false;
        }
        // For a rotation this field is the angle, for a scaling the factor, and 0 is refused for
        // both.
        if (action.m_nGeometricOperation != kMove && m_dAngle == 0) {
            CurrentEngineUi().ShowMessage(LoadResString(160));
            return false;
        }
    }
    action.UpdateText();
    m_action = action;
    return true;
}

// `newStep` is true for a new step and false for a substep of the current one. In record mode the
// order matters: the tree must point to the current work problem before labels are shown in it,
// and the buttons depend on the step count after AddStep.
void CStepDlg::Accept(bool newStep) {
    if (!BuildAction()) return;
    if (m_mode == kInsertMode && m_pView != nullptr) m_pView->InsertStep(m_action, newStep);
    if (m_mode == kRecordMode && m_pView != nullptr) {
        const bool added = m_pView->AddStep(m_action, newStep);
        FollowWorkProblem();
        if (!added) ShowLabelsInWorkProblem();
        UpdateRepeatButtons();
    }
}

void CStepDlg::FollowWorkProblem() {
    // Every recorded step opens a new problem in the main program: the
    // label tree reads and selects in that one.
    if (m_pProblem != nullptr) m_labels.SetProblem(m_pProblem->m_pProblem);
}

void CStepDlg::ShowLabelsInWorkProblem() {
    // After a failure the work problem is as it was before: the labels'
    // shapes are shown in it, so the user sees what could not change.
    if (m_pProblem != nullptr) m_labels.ShowSelectedInModel();
}

void CStepDlg::UpdateRepeatButtons() {
    if (m_mode != kRecordMode) return;
    const bool recorded = m_pView != nullptr && m_pView->GetCurrentStep() > 0;
    GetDlgItem(kIdAddSubstep)->EnableWindow(recorded);
    GetDlgItem(kIdRepeatLast)->EnableWindow(recorded);
    // `recorded` is true only with a view, so the view pointer is not used here when it is null.
    GetDlgItem(kIdRepeatWhilePossible)->EnableWindow(recorded && m_pView->CurrentStepMoves());
}

// Needs m_pProblem set, which RefreshCurrentValue checks first. `ok` becomes true only at the very
// end, so every early return counts as "no number", whether its text is a reason or empty.
std::string CStepDlg::ReadCurrentValue(int code, bool& ok) {
    ok = false;
    if (CreateProperty(PropertyIdOfCode(code)) == nullptr) return LoadResString(291);
    const CvObject& problem = m_pProblem->m_pProblem;
    CLLabel label;
    if (m_nPropertyOwner == 2) {
        label.m_nOwner = kOwnerProblem;
    } else if (m_nPropertyOwner == 0) {
        if (m_nPropertyKind == 0) return LoadResString(292);
        CvObject data;
        // A failure of this lookup is turned into a text for the field. Errors from calls without
        // such a handler go up to RefreshCurrentValue, which shows the error's own text.
        try {
            data = problem.Object("DataDoc");
        } catch (const ComError&) {
        }
        if (!data) return LoadResString(293);
        const CvObject labels = data.Object("Labels", {Variant(std::int32_t{m_nPropertyKind})});
        if (!labels || labels.Long("Count") == 0) return LoadResString(294);
        CvObject found;
        try {
            found = labels.Object("Item", {Variant(m_strPropertyName)});
        } catch (const ComError&) {
        }
        // A label that is missing and a label without content get the same text.
        if (!found || !found.Object("Content")) return LoadResString(295);
        label.m_nOwner = kOwnerDataLabel;
        label.m_strName = m_strPropertyName;
        label.m_nKind = m_nPropertyKind;
    } else {
        // Circuit elements are not offered in this build.
        return std::string();
    }
    LabelPropertyAccess access;
    // The accessor needs the problem before Bind can attach it to the label and property code.
    access.CopyProblem(*m_pProblem);
    if (!access.Bind(label, code)) return std::string();
    bool read = false;
    const double value = access.GetValue(&read);
    // These two values are markers, not numbers: they say that the property is nonlinear or given
    // by a formula. They are tested before `read`, so their texts win over the empty one.
    if (value == kNonlinearValue) return LoadResString(388);
    if (value == kFormulaValue) return LoadResString(389);
    if (!read) return std::string();
    ok = true;
    return FormatNumber(value);
}

void CStepDlg::RefreshCurrentValue() {
    if (m_mode != kRecordMode || m_pProblem == nullptr || m_action.m_nKind == 0) return;
    // A step recorded since the last reading may have opened another problem, so the tree is
    // pointed to the current one first.
    FollowWorkProblem();
    HTREEITEM item = m_properties.GetSelectedItem();
    const std::uintptr_t code = item != nullptr ? m_properties.GetItemData(item) : 0;
    bool ok = false;
    std::string text;
    if (code != 0) {
        m_action.m_nPropertyCode = static_cast<std::int32_t>(code);
        try {
            text = ReadCurrentValue(static_cast<int>(code), ok);
        } catch (const ComError& error) {
            // The error goes into the "Now" field and not into a message box, so browsing through
            // properties is not interrupted.
            text = error.what();
            ok = false;
        }
    }
    SetDlgItemText(kIdNow, text);
    GetDlgItem(kIdValue)->EnableWindow(ok);
    m_method.EnableWindow(ok);
}

void CStepDlg::OnOK() {
    // Enter presses the default button of the mode.
    if (m_mode == kEditMode) {
        // The dialog closes only when the action was accepted; after a refusal it stays open with
        // the user's entries.
        if (BuildAction()) CDialog::OnOK();
        return;
    }
    Accept(true);
}

bool CStepDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // WM_COMMAND carries the control id in the low word and the notification code in the high
    // word; both must match, as ids alone do not tell a click from a list change.
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    try {
        if (code == CBN_SELCHANGE && id == kIdStepType) {
            OnStepTypeChanged();
            return true;
        }
        if (code == CBN_SELCHANGE && id == kIdMethod) {
            OnMethodChanged();
            return true;
        }
        if (code == BN_CLICKED) {
            switch (id) {
                case kIdDisplacement:
                case kIdRotation:
                case kIdScaling:
                    OnGeometryChanged();
                    return true;
                case kIdAddStep:
                    if (m_mode != kEditMode) Accept(true);
                    return true;
                case kIdAddSubstep:
                    if (m_mode != kEditMode) Accept(false);
                    return true;
                case kIdRepeatLast:
                    // One button with three meanings: OK in edit mode, repeat the recorded step in
                    // record mode, repeat the inserted step in insert mode.
                    if (m_mode == kEditMode)
                        OnOK();
                    else if (m_mode == kRecordMode && m_pView != nullptr) {
                        const bool repeated = m_pView->RepeatLastStep();
                        FollowWorkProblem();
                        if (!repeated) ShowLabelsInWorkProblem();
                    } else if (m_pView != nullptr)
                        m_pView->RepeatLastInsertedStep();
                    return true;
                case kIdRepeatWhilePossible:
                    if (m_mode == kRecordMode && m_pView != nullptr) {
                        m_pView->RepeatWhilePossible();
                        FollowWorkProblem();
                        // Shown without a test for success, unlike after a single repeat, because
                        // the run goes on until a step fails or the cap is reached.
                        ShowLabelsInWorkProblem();
                    } else if (m_mode != kEditMode && m_pView != nullptr)
                        m_pView->RepeatInsertedStepWhilePossible();
                    return true;
                default:
                    break;
            }
        }
    } catch (const ComError& error) {
        ReportCvCallError(error, 0);
        return true;
    }
    return CDialog::OnCommand(wParam, lParam);
}

bool CStepDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kIdLabels)) {
        if (header->code == TVN_SELCHANGED) {
            // Selecting 50 labels in one go may send many notifications, but only the first posts
            // a message. Posting also delays the refresh until the tree has finished its own
            // change.
            if (!m_bRefreshPending) {
                m_bRefreshPending = true;
                PostMessage(kMsgLabelsChanged);
            }
            return true;
        }
        if (header->code == NM_DBLCLK) {
            // A double-click on a label acts as a click on OK in edit mode and on the substep
            // button otherwise, by way of OnCommand.
            SendMessage(WM_COMMAND, MAKEWPARAM(m_mode == kEditMode ? kIdRepeatLast : kIdAddSubstep,
                                               BN_CLICKED));
            return true;
        }
    }
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kIdProperties) &&
        header->code == TVN_SELCHANGED && !m_bFillingProperties) {
        try {
            RefreshCurrentValue();
        } catch (const ComError& error) {
            ReportCvCallError(error, 0);
        }
        return true;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

bool CStepDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == kMsgLabelsChanged) {
        // Cleared before the refresh, so that a selection change during OnLabelsChanged can post a
        // new message and is not lost.
        m_bRefreshPending = false;
        OnLabelsChanged();
        *result = 0;
        return true;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}
