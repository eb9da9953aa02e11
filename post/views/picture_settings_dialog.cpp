/*
 * Lets the user edit a working copy of a field view's picture settings and hands it back only
 * after a full check. The number edits are bound to float slots inside that copy, and when another
 * colour quantity or vector kind is chosen they must be bound again to its slots. OnCommand checks
 * texts as they change, keeping at most one current error, while DoDataExchange moves check boxes,
 * group, list and vector kind and derives the quantity from them. OnOK validates the whole record
 * and fills the result, which RunPictureSettingsDialog then applies to the view.
 */
#include "post/views/picture_settings_dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"

namespace ShowSpace {

namespace {

// The layer check boxes in the order of m_checks, with their layer bits and
// the last control of the run each one enables.
struct LayerCheck {
    int id;
    int layer;
    int last;
};
// The row order is an index shared with m_checks: 0 isolines, 1 colour map, 2 vectors, 3 mesh. A
// last control of 0 means that the box governs no other controls.
constexpr LayerCheck kLayerChecks[4] = {
    {CFieldViewDialog::kIsolinesId, kLayerIsolines, CFieldViewDialog::kLastIsolineControlId},
    {CFieldViewDialog::kColourMapId, kLayerColourMap, CFieldViewDialog::kLastColourControlId},
    {CFieldViewDialog::kVectorsId, kLayerVectors, CFieldViewDialog::kLastVectorControlId},
    {CFieldViewDialog::kMeshId, kLayerMesh, 0},
};

// The edits whose value the defaults button can replace.
constexpr int kDefaultEdits[] = {CFieldViewDialog::kIsolineStepId, CFieldViewDialog::kVectorScaleId,
                                 CFieldViewDialog::kGridStepId, CFieldViewDialog::kMaximumId,
                                 CFieldViewDialog::kMinimumId};

bool IsDefaultEdit(int id) {
    return std::find(std::begin(kDefaultEdits), std::end(kDefaultEdits), id) !=
           std::end(kDefaultEdits);
}

// Everything but 1 becomes 0 (2 gives 0, -1 gives 0), so the result can index the pair of vector
// scales directly.
int ClampKind(int kind) { return kind == 1 ? 1 : 0; }

// Reads the record as a row of 4-byte slots, so slot 39 is bytes 156 to 159. The raw bits are
// returned whether the slot holds an int or a float; comparing two results therefore tests for
// identical bits, not for equal numbers. The slot must lie inside the record.
std::int32_t GetSlot(const PictureSettings& s, int slot) {
    std::int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&s) + 4 * slot, 4);
    return value;
}

void SetSlot(PictureSettings& s, int slot, std::int32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&s) + 4 * slot, &value, 4);
}

}  // namespace

// Before the window exists only the pointer is stored, which is what the constructor relies on.
// Later an enabled edit shows the new slot at once; a disabled one keeps its text and only loses
// its invalid mark, which belonged to what was typed for the previous slot.
void CFieldViewDialog::CSlotEdit::Bind(float* value) {
    m_pValue = value;
    if (m_hWnd != nullptr) {
        if (IsWindowEnabled())
            UpdateText();
        else
            m_nInvalid = 0;
    }
}

// The template is looked up from `context` before it is moved from, because the base class is
// initialised ahead of the members. The edits receive addresses inside m_settings, so they must
// point into this object and not into `values`.
CFieldViewDialog::CFieldViewDialog(const PictureDialogValues& values, PictureDialogContext context,
                                   CWnd* parent)
    : CCVDialog(FieldViewDialogTemplate(context.fieldKind, context.problemType), parent),
      m_context(std::move(context)),
      m_original(values),
      m_colourQuantity(values.colourQuantity),
      m_vectorKind(ClampKind(values.vectorKind)),
      m_thirdSelection(values.thirdSelection),
      m_settings(values.settings) {
    // Has to precede the binding below, which uses the quantity as an index into the ranges.
    if (m_colourQuantity < 0 || m_colourQuantity >= kPictureRangeCount) m_colourQuantity = 0;
    m_isolineStep.Bind(&m_settings.isolineStep);
    m_gridStep.Bind(&m_settings.gridStep);
    m_vectorScale.Bind(&m_settings.vectorScale[m_vectorKind]);
    m_minimum.Bind(&m_settings.range[m_colourQuantity][0]);
    m_maximum.Bind(&m_settings.range[m_colourQuantity][1]);
    // A negative group or position becomes 0. The first data exchange then derives the quantity
    // again from that group and position, so it may differ from the one passed in.
    const QuantityGroupPosition at = FindQuantityGroup(m_context.fieldKind, m_colourQuantity);
    m_group = std::max(at.group, 0);
    m_position = std::max(at.position, 0);
}

CFieldViewDialog::~CFieldViewDialog() = default;

// Asks the same function that the constructor uses to pick its template, so true here means the
// constructor gets a nonzero template number.
bool CFieldViewDialog::HasTemplate(const PictureDialogContext& context) {
    return FieldViewDialogTemplate(context.fieldKind, context.problemType) != 0;
}

// An empty result means "not offered" to the callers: a negative code, no name callback or an
// empty name. Otherwise the symbol comes first, then two blanks and the name: "T" and
// "Temperature" give "T  Temperature" before the axis names are put in.
std::string CFieldViewDialog::QuantityText(int code) const {
    if (code < 0 || !m_context.quantityName) return {};
    const std::string name = m_context.quantityName(code);
    if (name.empty()) return {};
    const std::string symbol = m_context.quantitySymbol ? m_context.quantitySymbol(code) : "";
    const CoordinateContext& c = m_context.coordinates;
    const std::string text = symbol.empty() ? name : symbol + "  " + name;
    return SubstituteAxisNames(text, c.symmetry, c.polar, c.unit);
}

// Stops at the first quantity without text instead of skipping it, so that a list row is always
// the position in the group. If position 1 were skipped, row 1 would show the text of position 2
// while DoDataExchange looked up position 1.
void CFieldViewDialog::FillList() {
    if (m_list.m_hWnd == nullptr) return;
    m_list.ResetContent();
    const int width = QuantityGroupWidth(m_context.fieldKind);
    for (int p = 0; p < width; ++p) {
        const std::string text = QuantityText(QuantityInGroup(m_context.fieldKind, m_group, p));
        if (text.empty()) break;
        m_list.AddString(text);
    }
}

void CFieldViewDialog::ShowColourUnits() {
    const std::string unit =
        m_context.quantityUnit ? m_context.quantityUnit(m_colourQuantity) : std::string();
    SetDlgItemText(kMinimumUnitId, unit);
    SetDlgItemText(kMaximumUnitId, unit);
}

// Needed after each change of m_colourQuantity: the two edits hold addresses, and would otherwise
// go on editing the range of the previous quantity.
void CFieldViewDialog::BindColourRange() {
    m_minimum.Bind(&m_settings.range[m_colourQuantity][0]);
    m_maximum.Bind(&m_settings.range[m_colourQuantity][1]);
    ShowColourUnits();
}

// The edits are subclassed and the list is filled before the base class call, so that an exchange
// run from there finds its windows and a row to select.
bool CFieldViewDialog::OnInitDialog() {
    m_isolineStep.SubclassDlgItem(kIsolineStepId, this);
    m_gridStep.SubclassDlgItem(kGridStepId, this);
    m_vectorScale.SubclassDlgItem(kVectorScaleId, this);
    m_minimum.SubclassDlgItem(kMinimumId, this);
    m_maximum.SubclassDlgItem(kMaximumId, this);
    m_list.SubclassDlgItem(kListId, this);
    FillList();
    const CoordinateContext& c = m_context.coordinates;
    // For field kind 1 the first group button is named after quantity 0; the "&" makes the first
    // letter its keyboard shortcut.
    if (m_context.fieldKind == 1 && m_context.quantityName) {
        const std::string name = m_context.quantityName(0);
        if (!name.empty()) SetDlgItemText(kGroupId, "&" + name);
    }
    const bool result = CCVDialog::OnInitDialog();
    SetDlgItemText(kLengthUnitId, "(" + GetStringListItem(c.unit) + ")");
    SetDlgItemText(kIsolineUnitId,
                   m_context.quantityUnit ? m_context.quantityUnit(0) : std::string());
    ShowColourUnits();
    // The button stays off until an edit that it can fill gets the focus or is changed.
    if (CWnd* button = GetDlgItem(kDefaultsId)) button->EnableWindow(false);
    return result;
}

// Works from m_checks, so the new state of the box must already be stored there.
void CFieldViewDialog::EnableLayerControls(int index) {
    const LayerCheck& check = kLayerChecks[index];
    if (check.last == 0) return;
    const bool on = m_checks[index] != 0;
    CControlRange range{GetDlgItem(check.id), 0, GetDlgItem(check.last)};
    if (!on && m_validation.invalid != 0 && range.Contains(m_validation.invalidControl)) {
        // A refused number of a layer that is switched off cannot be mended
        // here: it goes back to what the view had. The error goes first:
        // disabling the control that has the focus moves the focus on,
        // which would report it.
        const int id = m_validation.invalidControl;
        m_validation = CCVValidationState{};
        if (id == kLevelsId) {
            m_settings.levels = m_original.settings.levels;
            SetDlgItemInt(kLevelsId, m_settings.levels);
        } else if (CSlotEdit* edit = EditOf(id)) {
            // The original is looked up with the quantity and vector kind chosen now. A refused
            // maximum thus returns to what the view held for the quantity on display, even if the
            // dialog was opened on another one.
            if (float* slot = SlotOfControl(m_settings, id))
                *slot = *SlotOfControl(m_original.settings, id);
            edit->UpdateText();
        }
    }
    range.Enable(on);
    // Enabling the run also switches on group buttons inside it, so those without quantities have
    // to be switched off again afterwards.
    if (on && check.id == kColourMapId) DisableGroupsNotOffered();
}

void CFieldViewDialog::DisableGroupsNotOffered() {
    // The numbers are not consecutive, hence the table: the fifth group is 35007, while kGroupId +
    // 4 would be 35004, the unit label of the maximum.
    static constexpr int kGroupButtons[kQuantityGroupCount] = {35000, 35001, 35002, 35003, 35007};
    for (int g = 0; g < kQuantityGroupCount; ++g) {
        // The first quantity speaks for its group: without a text for it the list would be empty.
        if (QuantityText(QuantityInGroup(m_context.fieldKind, g, 0)).empty()) {
            if (CWnd* button = GetDlgItem(kGroupButtons[g])) button->EnableWindow(false);
        }
    }
}

// Runs in both directions and in a fixed order: check boxes, group, list position, the quantity
// that follows from these two, then the vector kind. Later steps use what earlier ones stored.
void CFieldViewDialog::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    const bool saving = dx->m_bSaveAndValidate;
    const bool first = !m_filled;
    // m_checks starts at -1 and takes the view's layers only on the first fill; later fills show
    // what the user has set since.
    if (!saving && first) {
        for (int i = 0; i < 4; ++i)
            m_checks[i] = (m_original.layers & kLayerChecks[i].layer) != 0 ? 1 : 0;
    }
    for (int i = 0; i < 4; ++i) {
        const int old = m_checks[i];
        DDX_Check(dx, kLayerChecks[i].id, m_checks[i]);
        // On the first pass all four rows are applied, because their values were just set and a
        // comparison with the old ones would find no change.
        if (first || m_checks[i] != old) EnableLayerControls(i);
    }

    const int oldGroup = m_group;
    DDX_Radio(dx, kGroupId, m_group);
    // DDX_Radio stores -1 when no button of the group is checked; the previous group is then kept,
    // since it serves as an index below.
    if (m_group < 0) m_group = oldGroup;
    // A row number means something only within its own group. After a change from row 2 of one
    // group the list is refilled and row 0 selected, instead of reading row 2 against the new
    // group.
    if (saving && m_group != oldGroup) {
        FillList();
        m_position = 0;
        m_list.SetCurSel(0);
    } else {
        DDX_LBIndex(dx, kListId, m_position);
    }
    const int oldQuantity = m_colourQuantity;
    // Without a selected row the position is -1 and counts as 0. A code outside the ranges leaves
    // the quantity as it was.
    const int code = QuantityInGroup(m_context.fieldKind, m_group, std::max(m_position, 0));
    if (code >= 0 && code < kPictureRangeCount) m_colourQuantity = code;
    if (m_colourQuantity != oldQuantity) {
        // An error on the minimum or maximum belongs to the range being left. It is dropped before
        // the edits are bound to the new pair, or it would hold up OK for numbers no longer on
        // display.
        if (m_validation.invalid != 0 && (m_validation.invalidControl == kMinimumId ||
                                          m_validation.invalidControl == kMaximumId))
            m_validation = CCVValidationState{};
        BindColourRange();
    }

    const int oldKind = m_vectorKind;
    DDX_Radio(dx, kVectorKindId, m_vectorKind);
    // With no button checked the old kind stays; any other value is brought to 0 or 1 before it
    // indexes the scales.
    m_vectorKind = m_vectorKind < 0 ? oldKind : ClampKind(m_vectorKind);
    if (m_vectorKind != oldKind) {
        if (m_validation.invalid != 0 && m_validation.invalidControl == kVectorScaleId)
            m_validation = CCVValidationState{};
        m_vectorScale.Bind(&m_settings.vectorScale[m_vectorKind]);
    }

    // The level count is read as it is typed (OnEditChanged); it is shown
    // when the controls are filled.
    if (!saving) {
        SetDlgItemInt(kLevelsId, m_settings.levels);
        // The texts are written only once, so a later fill does not overwrite what is being typed.
        // The layer controls were enabled or disabled earlier in this pass, so edits of
        // switched-off layers are left out.
        if (first) {
            for (CSlotEdit* edit :
                 {&m_isolineStep, &m_gridStep, &m_vectorScale, &m_minimum, &m_maximum})
                if (edit->m_hWnd != nullptr && edit->IsWindowEnabled()) edit->UpdateText();
        }
        m_filled = true;
    }
}

CFieldViewDialog::CSlotEdit* CFieldViewDialog::EditOf(int id) {
    switch (id) {
        case kIsolineStepId:
            return &m_isolineStep;
        case kGridStepId:
            return &m_gridStep;
        case kVectorScaleId:
            return &m_vectorScale;
        case kMinimumId:
            return &m_minimum;
        case kMaximumId:
            return &m_maximum;
        default:
            return nullptr;
    }
}

// The answer depends on the current quantity and vector kind, so a pointer obtained earlier must
// not be used after either changes. The record is a parameter so that one id finds the matching
// slot in both the working copy and the original.
float* CFieldViewDialog::SlotOfControl(PictureSettings& s, int id) const {
    switch (id) {
        case kIsolineStepId:
            return &s.isolineStep;
        case kGridStepId:
            return &s.gridStep;
        case kVectorScaleId:
            return &s.vectorScale[m_vectorKind];
        case kMinimumId:
            return &s.range[m_colourQuantity][0];
        case kMaximumId:
            return &s.range[m_colourQuantity][1];
        default:
            return nullptr;
    }
}

// Returns 0 for an accepted value, else the number of the message. Controls without a check also
// give 0.
unsigned CFieldViewDialog::CheckControl(int id) {
    if (id == kLevelsId) {
        int levels = 0;
        const unsigned m = CheckLevelCountText(GetDlgItemText(kLevelsId), &levels);
        // Only an accepted count is stored: if 16 is replaced by "2", which is too few,
        // m_settings.levels stays 16 until the text is good again.
        if (m == 0) m_settings.levels = levels;
        return m;
    }
    CSlotEdit* edit = EditOf(id);
    if (edit == nullptr) return 0;
    if (edit->IsInvalid()) return kMsgNotANumber;
    // The isoline step is measured against the range of quantity 0, whichever quantity the minimum
    // and maximum edits show.
    const float* range0 = m_settings.range[0];
    const float* range = m_settings.range[m_colourQuantity];
    switch (id) {
        case kIsolineStepId:
            return CheckIsolineStep(m_settings.isolineStep, range0[0], range0[1]);
        case kGridStepId:
            return CheckGridStep(m_settings.gridStep, m_context.visible);
        case kVectorScaleId:
            return CheckVectorScale(m_settings.vectorScale[m_vectorKind]);
        case kMinimumId:
        case kMaximumId:
            return CheckRange(range[0], range[1]);
        default:
            return 0;
    }
}

void CFieldViewDialog::SetInvalid(int id, unsigned message) {
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = PictureSettingsMessage(message);
    m_validation.warned = 0;
}

// A refused value becomes the current error, replacing an earlier one. An accepted value clears an
// error of the same check only: with a bad isoline step pending, typing a good grid step leaves
// that error in place.
void CFieldViewDialog::OnEditChanged(int id) {
    const unsigned message = CheckControl(id);
    // A range is one check over two edits: typing into either may mend it.
    const bool sameCheck =
        m_validation.invalidControl == id ||
        ((id == kMinimumId || id == kMaximumId) &&
         (m_validation.invalidControl == kMinimumId || m_validation.invalidControl == kMaximumId));
    if (message != 0) {
        SetInvalid(id, message);
    } else if (m_validation.invalid == 0 || sameCheck) {
        m_validation = CCVValidationState{};
    }
    if (CWnd* button = GetDlgItem(kDefaultsId))
        button->EnableWindow(m_validation.invalid == 0 && IsDefaultEdit(id) && m_context.defaults);
}

void CFieldViewDialog::OnEditFocus(int id) {
    const bool offer =
        IsDefaultEdit(id) && m_validation.invalid == 0 && static_cast<bool>(m_context.defaults);
    // Pressing the defaults button takes the focus from the edit, so the last edit it can fill is
    // remembered here. Moving to another kind of control does not erase it.
    if (IsDefaultEdit(id)) m_lastFocus = id;
    if (CWnd* button = GetDlgItem(kDefaultsId)) button->EnableWindow(offer);
}

// Fills only the edit that last had the focus, using the slot of the current quantity or vector
// kind; the other defaults are not applied.
void CFieldViewDialog::OnDefaults() {
    if (!m_context.defaults || m_lastFocus < 0) return;
    // The record is computed once and kept for the life of the dialog, so repeated presses offer
    // the same values.
    if (!m_defaultsComputed) {
        m_defaults = m_context.defaults();
        m_defaultsComputed = true;
    }
    CSlotEdit* edit = EditOf(m_lastFocus);
    if (edit == nullptr) return;
    switch (m_lastFocus) {
        case kIsolineStepId:
            edit->SetValue(m_defaults.isolineStep);
            break;
        case kVectorScaleId:
            edit->SetValue(m_defaults.vectorScale[m_vectorKind]);
            break;
        case kGridStepId:
            edit->SetValue(m_defaults.gridStep);
            break;
        case kMaximumId:
            edit->SetValue(m_defaults.range[m_colourQuantity][1]);
            break;
        case kMinimumId:
            edit->SetValue(m_defaults.range[m_colourQuantity][0]);
            break;
        default:
            break;
    }
    // The default passes the same check as typed text, since it may still clash with other values,
    // such as a new minimum above the present maximum.
    OnEditChanged(m_lastFocus);
    edit->SetFocus();
    // Selects the whole text, so that the next key replaces the default.
    edit->SetSel(0, -1);
}

bool CFieldViewDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A nonzero lParam marks a notification from a control; menu and accelerator commands carry 0
    // and go straight to the base class.
    if (lParam != 0) {
        if (code == EN_CHANGE && (id == kLevelsId || EditOf(id) != nullptr)) {
            OnEditChanged(id);
            return true;
        }
        // Unlike the changes above, a focus notice is also passed on to the base class.
        if (code == EN_SETFOCUS) OnEditFocus(id);
        if (code == BN_CLICKED && id == kDefaultsId) {
            OnDefaults();
            return true;
        }
        // Another button or a list choice may change what the edits stand for, so the offer of
        // defaults is withdrawn until an edit gets the focus or is changed again.
        if (code == BN_CLICKED || code == LBN_SELCHANGE) {
            if (CWnd* button = GetDlgItem(kDefaultsId)) button->EnableWindow(false);
        }
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

// Finds the control on which a problem in a slot can be shown, 0 when none displays it. Slots 1 to
// 38 are minimum and maximum pairs: slot 7 gives (7 - 1) / 2 = 3 and is odd, so it is the minimum
// of quantity 3, and slot 8 is its maximum.
int CFieldViewDialog::ControlOfSlot(int slot) const {
    if (slot == 0) return kLevelsId;
    if (slot >= 1 && slot <= 38) {
        const int code = (slot - 1) / 2;
        if (code == m_colourQuantity) return slot % 2 == 1 ? kMinimumId : kMaximumId;
        if (code == 0) return kIsolineStepId;  // the isoline step is checked against range 0
        return 0;
    }
    if (slot == 39) return kGridStepId;
    // Only the scale of the chosen kind is on display: slot 41 for kind 0, slot 42 for kind 1. The
    // other one yields 0.
    if (slot == 41 + m_vectorKind) return kVectorScaleId;
    if (slot == 43) return kIsolineStepId;
    return 0;
}

bool CFieldViewDialog::IsControlEnabled(int id) {
    CWnd* control = GetDlgItem(id);
    return control != nullptr && control->IsWindowEnabled();
}

// A pending error is reported before anything is read from the controls. The result is filled only
// at the end, so each early return leaves the dialog open and m_result untouched.
void CFieldViewDialog::OnOK() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return;
    }
    if (!UpdateData(true)) return;
    // The whole record once more: a value of a switched-off layer or a
    // quantity the dialog does not show that would be refused goes back to
    // the view's; one the user can mend is reported on its control.
    for (int attempt = 0; attempt < kPictureSettingsSlots; ++attempt) {
        // Each pass either ends the check or puts one slot back to its original. A slot already
        // equal to its original leads to a return, so none is put back twice and the number of
        // slots is enough as a limit. Example: with kind 0 chosen, a refused slot 42 has no
        // control, takes the view's scale, and the record is checked again.
        const SettingsProblem problem = ValidatePictureSettings(m_settings, m_context.visible);
        if (problem.Ok()) break;
        const int control = ControlOfSlot(problem.slot);
        if (control != 0 && IsControlEnabled(control)) {
            SetInvalid(control, problem.message);
            ReportInvalid();
            return;
        }
        const std::int32_t original = GetSlot(m_original.settings, problem.slot);
        if (GetSlot(m_settings, problem.slot) == original) {
            // The view's own value is refused: nothing to go back to.
            SetInvalid(control != 0 ? control : kLevelsId, problem.message);
            ReportInvalid();
            return;
        }
        SetSlot(m_settings, problem.slot, original);
        // The unrounded step goes back together with the step in slot 43, so the next pass sees
        // the pair as the view had it.
        if (problem.slot == 43) m_settings.isolineStepRaw = m_original.settings.isolineStepRaw;
    }
    // The arguments start with the colour map, whereas m_checks starts with the isolines, hence
    // the order 1, 0, 2, 3.
    m_result.layers =
        LayersFromChecks(m_checks[1] != 0, m_checks[0] != 0, m_checks[2] != 0, m_checks[3] != 0);
    m_result.colourQuantity = m_colourQuantity;
    m_result.vectorKind = m_vectorKind;
    m_result.thirdSelection = m_thirdSelection;
    m_result.settings = m_settings;
    // Must follow the copy of the whole record, which would overwrite it.
    m_result.settings.isolineStepRaw = m_settings.isolineStep;
    CCVDialog::OnOK();
}

// ---------------------------------------------------------------------------
// The field view's side.

PictureDialogContext MakePictureDialogContext(FieldView& view) {
    PictureDialogContext context;
    ShowDoc* doc = view.GetShowDoc();
    context.visible = view.GetVisibleWorldRect();
    // Without a document the callbacks stay empty and only the visible rectangle is set.
    if (doc == nullptr) return context;
    context.fieldKind = doc->GetFieldKind();
    context.problemType = doc->GetProblemKind();
    context.coordinates.symmetry = doc->IsAxisymmetric() ? 1 : 0;
    context.coordinates.polar = doc->GetCoordinatesMode() != 0;
    context.coordinates.unit = doc->GetLengthUnit();
    // The mask is taken once, so the set of offered quantities stays fixed while the dialog runs.
    // The callbacks below keep plain pointers to the document and view, which must outlive the
    // context.
    const std::uint32_t offered = doc->OfferedQuantityMask();
    context.quantityName = [doc, offered](int code) {
        // Bit `code` marks an offered quantity: a mask of 5 offers 0 and 2, and code 1 gets an
        // empty name. The limit of 32 also keeps the shift within the width of the mask.
        if (code < 0 || code >= 32 || (offered & (1u << code)) == 0) return std::string();
        return doc->GetQuantityName(code);
    };
    context.quantitySymbol = [doc](int code) { return doc->GetQuantitySymbol(code); };
    context.quantityUnit = [doc](int code) { return doc->GetQuantityUnit(code); };
    FieldView* target = &view;
    // Evaluated when called, from the settings held by the view and not from unsaved edits in the
    // dialog.
    context.defaults = [doc, target] {
        return GetPictureRange(*doc, target->GetPictureSettings(), target->GetVisibleWorldRect());
    };
    return context;
}

bool RunPictureSettingsDialog(FieldView& view) {
    PictureDialogContext context = MakePictureDialogContext(view);
    if (view.GetShowDoc() == nullptr || !CFieldViewDialog::HasTemplate(context)) {
        ShowMessageBox(LoadResString(CFieldViewDialog::kIdsNotAvailable), MB_OK | MB_ICONSTOP);
        return false;
    }
    PictureDialogValues values;
    values.layers = view.GetPictureLayers();
    values.colourQuantity = view.GetColourQuantity();
    values.vectorKind = view.GetVectorKind();
    values.thirdSelection = view.GetThirdSelection();
    values.settings = view.GetPictureSettings();
    // The context is moved into the dialog, so the template test above has to come first.
    CFieldViewDialog dialog(values, std::move(context), &view);
    // On any answer but OK the view is left as it was.
    if (dialog.DoModal() != IDOK) return false;
    const PictureDialogValues& r = dialog.GetResult();
    view.ApplyPictureSettings(r.layers, r.colourQuantity, r.vectorKind, r.thirdSelection,
                              r.settings);
    return true;
}

}  // namespace ShowSpace
