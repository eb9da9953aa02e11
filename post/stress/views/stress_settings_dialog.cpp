/*
 * Runs the picture settings dialog of the stress view on a private copy of the view's settings.
 * The number fields are bound to words of that copy, so typing changes the copy directly, while
 * DoDataExchange handles the check boxes, the quantity group with its list and the principal
 * selector. A single validation state remembers the refused field and blocks OK until it is
 * corrected or its layer is switched off. OnOK checks the whole record again and writes the
 * result, and RunStressPictureSettings passes that to the view only after OK.
 */
#include "post/stress/views/stress_settings_dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "post/picture_settings.h"
#include "post/stress/views/stress_field_view.h"

namespace ShowSpaceStress {

namespace {

// The colour-map groups: codes in list order, -1 ends a row.
constexpr int kStressGroups[6][6] = {
    {0, 12, 13, -1, -1, -1}, {15, 16, 17, 18, 19, 20}, {9, 10, 11, 6, 7, 8},
    {1, 2, 3, 4, -1, -1},    {5, -1, -1, -1, -1, -1},  {14, -1, -1, -1, -1, -1},
};
// The resource strings of the groups' lists.
constexpr unsigned kStressGroupTexts[6] = {35020, 35021, 35022, 35023, 35024, 35026};

// The layer check boxes in the order of m_checks, their layer bits and the
// last control of the run each one heads (0: none).
struct StressLayerCheck {
    int id;
    int layer;
};
// EnableRuns reads entries 0 to 4 by position as grid, edges, vectors, crosses and colour map, so
// a change of order here has to be made there too.
constexpr StressLayerCheck kStressChecks[6] = {
    {CViewDialogSA::kDeformedGridId, kStressDeformedGrid},
    {CViewDialogSA::kDeformedEdgesId, kStressDeformedEdges},
    {CViewDialogSA::kVectorsId, kStressDisplacements},
    {CViewDialogSA::kCrossesId, kStressPrincipalCrosses},
    {CViewDialogSA::kColourMapId, kStressColourMap},
    {CViewDialogSA::kMeshId, kStressMesh},
};

// The fields for which the Defaults button can supply a value. The colour count is not among them.
constexpr int kStressDefaultEdits[] = {
    CViewDialogSA::kDeformationScaleId, CViewDialogSA::kVectorScaleId,
    CViewDialogSA::kPrincipalScaleId,   CViewDialogSA::kGridStepId,
    CViewDialogSA::kMinimumId,          CViewDialogSA::kMaximumId};

bool IsStressDefaultEdit(int id) {
    return std::find(std::begin(kStressDefaultEdits), std::end(kStressDefaultEdits), id) !=
           std::end(kStressDefaultEdits);
}

// Treats the record as a row of 4-byte words, numbered as in the problems the validation reports.
// The bits are copied unchanged, so a float word compares and restores exactly. The word must lie
// inside the record.
std::int32_t StressWord(const StressPictureSettings& s, int word) {
    std::int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&s) + 4 * word, 4);
    return value;
}

void SetStressWord(StressPictureSettings& s, int word, std::int32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&s) + 4 * word, &value, 4);
}

}  // namespace

// Gives -1 both for an index outside the table and for the unused end of a row, so a caller has
// one value to test: group 0, position 3 is such an end.
int CViewDialogSA::CodeAt(int group, int position) {
    if (group < 0 || group >= 6 || position < 0 || position >= 6) return -1;
    return kStressGroups[group][position];
}

// Points the field at another float. Before the control has a window only the pointer is stored. A
// disabled field keeps its old text, but its invalid mark is cleared, since that belonged to the
// former value.
void CViewDialogSA::CStressSlotEdit::Bind(float* value) {
    m_pValue = value;
    if (m_hWnd != nullptr) {
        if (IsWindowEnabled())
            UpdateText();
        else
            m_nInvalid = 0;
    }
}

// Keeps the incoming values in m_original, the source for words that have to be put back. The
// fields are bound to addresses inside m_settings, so the dialog object must stay where it was
// built. The principal selector is forced to 0 or 1 because it indexes principalScale.
CViewDialogSA::CViewDialogSA(const StressDialogValues& values, StressDialogContext context,
                             CWnd* parent)
    : CCVDialog(kTemplateId, parent),
      m_context(std::move(context)),
      m_original(values),
      m_quantity(values.quantity),
      m_vectorKind(values.vectorKind),
      m_principal(values.principal == 1 ? 1 : 0),
      m_settings(values.settings) {
    if (m_quantity < 0 || m_quantity >= kStressValueCount) m_quantity = kDefaultStressQuantity;
    // The group and position of the quantity: rows in order, then
    // positions; a code in no row gives the first.
    bool found = false;
    // For code 7 the search stops at group 2, position 4. The test of found in both loops keeps
    // the first match.
    for (int g = 0; g < 6 && !found; ++g)
        for (int p = 0; p < 6 && !found; ++p)
            if (kStressGroups[g][p] == m_quantity) {
                m_group = g;
                m_position = p;
                found = true;
            }
    m_deformation.Bind(&m_settings.deformationScale);
    m_vectorScale.Bind(&m_settings.vectorScale);
    m_principalScale.Bind(&m_settings.principalScale[m_principal]);
    m_gridStep.Bind(&m_settings.gridStep);
    BindColourRange();
}

CViewDialogSA::~CViewDialogSA() = default;

// Line p of the group's text belongs to position p of its row in kStressGroups, so the selected
// index can later be turned into a code by CodeAt. The axis names depend on the symmetry and the
// coordinate system.
void CViewDialogSA::FillList() {
    if (m_list.m_hWnd == nullptr) return;
    m_list.ResetContent();
    const std::string lines = LoadResString(kStressGroupTexts[m_group]);
    const CoordinateContext& c = m_context.coordinates;
    for (int p = 0; p < 6 && kStressGroups[m_group][p] >= 0; ++p)
        m_list.AddString(SubstituteAxisNames(GetTextLine(lines, p), c.symmetry, c.polar, c.unit));
}

void CViewDialogSA::ShowGroupUnits() {
    if (m_hWnd == nullptr) return;
    // The codes of group 0 (0, 12 and 13) are lengths, so their unit is the document's length unit
    // and not a fixed text.
    if (m_group == 0) {
        const std::string unit = "(" + GetStringListItem(m_context.coordinates.unit) + ")";
        SetDlgItemText(kMaximumUnitId, unit);
        SetDlgItemText(kMinimumUnitId, unit);
        return;
    }
    // The control's number serves as the number of its string as well; the string holds one line
    // per group.
    SetDlgItemText(kMaximumUnitId, GetTextLine(LoadResString(kMaximumUnitId), m_group));
    SetDlgItemText(kMinimumUnitId, GetTextLine(LoadResString(kMinimumUnitId), m_group));
}

// Has to follow each change of m_quantity, or the two range fields would go on editing the pair of
// the former code.
void CViewDialogSA::BindColourRange() {
    m_minimum.Bind(&m_settings.range[m_quantity][0]);
    m_maximum.Bind(&m_settings.range[m_quantity][1]);
    ShowGroupUnits();
}

// The controls are attached and the list is filled before the base class runs, because
// DoDataExchange selects a list line and writes through the fields, which needs their windows.
bool CViewDialogSA::OnInitDialog() {
    m_deformation.SubclassDlgItem(kDeformationScaleId, this);
    m_vectorScale.SubclassDlgItem(kVectorScaleId, this);
    m_principalScale.SubclassDlgItem(kPrincipalScaleId, this);
    m_gridStep.SubclassDlgItem(kGridStepId, this);
    m_minimum.SubclassDlgItem(kMinimumId, this);
    m_maximum.SubclassDlgItem(kMaximumId, this);
    m_list.SubclassDlgItem(kListId, this);
    FillList();
    const bool result = CCVDialog::OnInitDialog();
    ShowGroupUnits();
    SetDlgItemText(kLengthUnitId, "(" + GetStringListItem(m_context.coordinates.unit) + ")");
    // Off at the start, as no field has had the focus yet.
    if (CWnd* button = GetDlgItem(kDefaultsId)) button->EnableWindow(false);
    return result;
}

// Enables or disables the run of controls that depends on each layer check. With all set every run
// is treated, as on the first fill; otherwise just those whose check differs from before.
void CViewDialogSA::EnableRuns(bool all, const int (&before)[6]) {
    const auto changed = [&](std::initializer_list<int> which) {
        if (all) return true;
        for (int i : which)
            if (before[i] != m_checks[i]) return true;
        return false;
    };
    const auto run = [this](int from, int last, bool on) {
        CControlRange range{GetDlgItem(from), 0, GetDlgItem(last)};
        // Without this a bad number in a disabled field would block OK while the user could no
        // longer correct it.
        if (!on && m_validation.invalid != 0 && range.Contains(m_validation.invalidControl)) {
            // A refused number of a layer switched off goes back to the
            // view's value.
            const int id = m_validation.invalidControl;
            m_validation = CCVValidationState{};
            if (id == kLevelsId) {
                m_settings.levels = m_original.settings.levels;
                SetDlgItemInt(kLevelsId, m_settings.levels);
            } else if (CStressSlotEdit* edit = EditOf(id)) {
                if (float* word = WordOfControl(m_settings, id))
                    *word = *WordOfControl(m_original.settings, id);
                edit->UpdateText();
            }
        }
        range.Enable(on);
    };
    const bool grid = m_checks[0] != 0, edges = m_checks[1] != 0, vectors = m_checks[2] != 0,
               crosses = m_checks[3] != 0, colour = m_checks[4] != 0;
    // The deformation scale serves both the grid and the edges, so it stays enabled while at least
    // one of them is on.
    if (changed({0, 1})) run(kDeformedEdgesId, kDeformationScaleId, grid || edges);
    if (changed({2})) run(kVectorsId, kVectorScaleId, vectors);
    if (changed({3})) run(kCrossesId, kPrincipalScaleId, crosses);
    if (changed({4})) {
        run(kColourMapId, kMaximumUnitId, colour);
        // Comes after the run, so that this choice stays off when no block has the value, even
        // though the run was just enabled.
        if (CWnd* tsaiHill = GetDlgItem(kTsaiHillGroupId))
            tsaiHill->EnableWindow(colour && m_context.tsaiHillAvailable);
    }
    run(kMeshId, kLengthUnitId, grid || edges || vectors || crosses);
}

// Runs in both directions, to the controls and from them. The order matters: checks first, then
// group, position and quantity, then the principal selector, and the enabling last, when the
// fields are bound to the right words.
void CViewDialogSA::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    const bool saving = dx->m_bSaveAndValidate;
    const bool first = !m_filled;
    if (!saving && first)
        for (int i = 0; i < 6; ++i)
            m_checks[i] = (m_original.layers & kStressChecks[i].layer) != 0 ? 1 : 0;
    int before[6];
    // The copy is taken before the checks are read, so that EnableRuns can tell which ones the
    // user has just changed.
    std::copy(std::begin(m_checks), std::end(m_checks), before);
    for (int i = 0; i < 6; ++i) DDX_Check(dx, kStressChecks[i].id, m_checks[i]);

    const int oldGroup = m_group;
    DDX_Radio(dx, kGroupId, m_group);
    // A radio group without a selected button yields -1, which would index outside the tables; the
    // former group is kept.
    if (m_group < 0 || m_group >= 6) m_group = oldGroup;
    if (saving && m_group != oldGroup) {
        // The list still shows the old group, so its index must not be read. Going from group 2,
        // position 5 to group 4, which holds one code, starts at position 0 and gives code 5.
        m_position = 0;
        FillList();
        m_list.SetCurSel(0);
    } else {
        DDX_LBIndex(dx, kListId, m_position);
    }
    const int oldQuantity = m_quantity;
    // An index of -1 for no selection counts as the first line. If the table has no code at the
    // position, the quantity stays.
    const int code = CodeAt(m_group, std::max(m_position, 0));
    if (code >= 0) m_quantity = code;
    if (m_quantity != oldQuantity) {
        // A refused minimum or maximum was typed for the former code; the fields now show another
        // pair, so the refusal goes with it.
        if (m_validation.invalid != 0 && (m_validation.invalidControl == kMinimumId ||
                                          m_validation.invalidControl == kMaximumId))
            m_validation = CCVValidationState{};
        BindColourRange();
    } else if (m_group != oldGroup) {
        ShowGroupUnits();
    }

    const int oldPrincipal = m_principal;
    DDX_Radio(dx, kPrincipalId, m_principal);
    if (m_principal != 0 && m_principal != 1) m_principal = oldPrincipal;
    if (m_principal != oldPrincipal) {
        if (m_validation.invalid != 0 && m_validation.invalidControl == kPrincipalScaleId)
            m_validation = CCVValidationState{};
        // Each selector value has its own scale, so the field moves to the other word and the
        // number typed for the former one is kept in m_settings.
        m_principalScale.Bind(&m_settings.principalScale[m_principal]);
    }
    EnableRuns(first, before);

    if (!saving) {
        SetDlgItemInt(kLevelsId, m_settings.levels);
        if (first) {
            // Done after EnableRuns, which decides which fields are enabled. Just the first fill
            // writes the fields; a later one would overwrite what the user is typing.
            for (CStressSlotEdit* edit : {&m_deformation, &m_vectorScale, &m_principalScale,
                                          &m_gridStep, &m_minimum, &m_maximum})
                if (edit->m_hWnd != nullptr && edit->IsWindowEnabled()) edit->UpdateText();
        }
        m_filled = true;
    }
}

CViewDialogSA::CStressSlotEdit* CViewDialogSA::EditOf(int id) {
    switch (id) {
        case kDeformationScaleId:
            return &m_deformation;
        case kVectorScaleId:
            return &m_vectorScale;
        case kPrincipalScaleId:
            return &m_principalScale;
        case kGridStepId:
            return &m_gridStep;
        case kMinimumId:
            return &m_minimum;
        case kMaximumId:
            return &m_maximum;
        default:
            return nullptr;
    }
}

// Works on whichever record is passed: the edited one, the original or the defaults. The word
// depends on the current quantity and principal selector, so the pointer must not be kept across a
// change of either.
float* CViewDialogSA::WordOfControl(StressPictureSettings& s, int id) const {
    switch (id) {
        case kDeformationScaleId:
            return &s.deformationScale;
        case kVectorScaleId:
            return &s.vectorScale;
        case kPrincipalScaleId:
            return &s.principalScale[m_principal];
        case kGridStepId:
            return &s.gridStep;
        case kMinimumId:
            return &s.range[m_quantity][0];
        case kMaximumId:
            return &s.range[m_quantity][1];
        default:
            return nullptr;
    }
}

// The reverse of WordOfControl, by word number. Gives 0 for a word the dialog does not show now,
// such as the range of another code.
int CViewDialogSA::ControlOfWord(int word) const {
    if (word == 0) return kLevelsId;
    if (word >= 1 && word <= 42) {
        // Words 1 to 42 are pairs of minimum and maximum: word 25 gives (25 - 1) / 2 = 12 and is
        // odd, so it is the minimum of code 12; word 26 is its maximum.
        if ((word - 1) / 2 != m_quantity) return 0;
        return word % 2 == 1 ? kMinimumId : kMaximumId;
    }
    switch (word) {
        case 43:
            return kGridStepId;
        case 45:
            return kVectorScaleId;
        case 46:
            return m_principal == 0 ? kPrincipalScaleId : 0;
        case 47:
            return m_principal == 1 ? kPrincipalScaleId : 0;
        case 48:
            return kDeformationScaleId;
        default:
            return 0;
    }
}

// Returns 0 when the field is acceptable, otherwise the number of the message. The colour count is
// parsed here and stored only if it passes; the other fields have their value in m_settings
// already, so the check reads it there.
unsigned CViewDialogSA::CheckControl(int id) {
    if (id == kLevelsId) {
        int levels = 0;
        const unsigned m = ShowSpace::CheckLevelCountText(GetDlgItemText(kLevelsId), &levels);
        if (m == 0) m_settings.levels = levels;
        return m;
    }
    CStressSlotEdit* edit = EditOf(id);
    if (edit == nullptr) return 0;
    if (edit->IsInvalid()) return ShowSpace::kMsgNotANumber;
    switch (id) {
        case kGridStepId:
            return ShowSpace::CheckGridStep(m_settings.gridStep, m_context.visible);
        case kMinimumId:
        // Either field checks the pair, since a minimum is right or wrong only against its
        // maximum.
        case kMaximumId:
            return ShowSpace::CheckRange(m_settings.range[m_quantity][0],
                                         m_settings.range[m_quantity][1]);
        default:
            // The three scales share one check. WordOfControl can't give null here, because it
            // knows the same controls as EditOf.
            return ShowSpace::CheckVectorScale(*WordOfControl(m_settings, id));
    }
}

// There is room for one refusal, so a new one replaces the former.
void CViewDialogSA::SetInvalid(int id, unsigned message) {
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = ShowSpace::PictureSettingsMessage(message);
    m_validation.warned = 0;
}

void CViewDialogSA::OnEditChanged(int id) {
    const unsigned message = CheckControl(id);
    // Minimum and maximum count as one check: if the minimum was refused for lying above the
    // maximum, raising the maximum clears it. A good number in an unrelated field leaves the
    // refusal standing.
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
        button->EnableWindow(m_validation.invalid == 0 && IsStressDefaultEdit(id) &&
                             static_cast<bool>(m_context.defaults));
}

void CViewDialogSA::OnEditFocus(int id) {
    // Remembered because a click on the Defaults button takes the focus away from the field it is
    // meant for.
    if (IsStressDefaultEdit(id)) m_lastFocus = id;
    const bool offer = IsStressDefaultEdit(id) && m_validation.invalid == 0 &&
                       static_cast<bool>(m_context.defaults);
    if (CWnd* button = GetDlgItem(kDefaultsId)) button->EnableWindow(offer);
}

// Puts the default of one field in place, the one that last had the focus. The defaults are
// computed on the first use and kept while the dialog is open; the word is picked by the quantity
// and selector of the moment.
void CViewDialogSA::OnDefaults() {
    if (!m_context.defaults || m_lastFocus < 0) return;
    if (!m_defaultsComputed) {
        m_defaults = m_context.defaults();
        m_defaultsComputed = true;
    }
    CStressSlotEdit* edit = EditOf(m_lastFocus);
    float* word = WordOfControl(m_defaults, m_lastFocus);
    if (edit == nullptr || word == nullptr) return;
    edit->SetValue(*word);
    // The new value passes the same check as a typed one, which also clears an earlier refusal of
    // this field.
    OnEditChanged(m_lastFocus);
    edit->SetFocus();
    edit->SetSel(0, -1);
}

// A non-zero lParam marks a notification from a control. Changes of the known fields and the
// Defaults button are settled here; the rest goes on to the base class.
bool CViewDialogSA::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (lParam != 0) {
        if (code == EN_CHANGE && (id == kLevelsId || EditOf(id) != nullptr)) {
            OnEditChanged(id);
            return true;
        }
        if (code == EN_SETFOCUS) OnEditFocus(id);
        if (code == BN_CLICKED && id == kDefaultsId) {
            OnDefaults();
            return true;
        }
        // A click or a list choice means the user has left the number field, so there is no field
        // for Defaults to fill. The Defaults button itself has returned above.
        if (code == BN_CLICKED || code == LBN_SELCHANGE) {
            if (CWnd* button = GetDlgItem(kDefaultsId)) button->EnableWindow(false);
        }
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

// Leaves the dialog open if a refusal is pending, if the exchange fails or if the final check
// finds a word that can't be put back.
void CViewDialogSA::OnOK() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return;
    }
    if (!UpdateData(true)) return;
    // The whole record once more: a refused word the dialog shows is
    // reported on its control; one it does not show goes back to the
    // view's.
    for (int attempt = 0; attempt < 49; ++attempt) {
        const StressSettingsProblem problem =
            ValidateStressPictureSettings(m_settings, m_context.visible);
        if (problem.Ok()) break;
        const int control = ControlOfWord(problem.word);
        CWnd* window = control != 0 ? GetDlgItem(control) : nullptr;
        // An enabled control means the user can correct the value, so it is reported there. With
        // the arrows switched off, a refused word 45 is not reported but restored below.
        if (window != nullptr && window->IsWindowEnabled()) {
            SetInvalid(control, problem.message);
            ReportInvalid();
            return;
        }
        const std::int32_t original = StressWord(m_original.settings, problem.word);
        // The word already has the view's value, so restoring it would change nothing and the same
        // problem would come back on the next pass. With no control to point at, the colour count
        // field stands in.
        if (StressWord(m_settings, problem.word) == original) {
            SetInvalid(control != 0 ? control : kLevelsId, problem.message);
            ReportInvalid();
            return;
        }
        SetStressWord(m_settings, problem.word, original);
    }
    // Written only now, so a refused OK leaves no half-filled result. The layers are put together
    // from the check boxes; the vector kind has no control here and passes through unchanged.
    m_result.layers = 0;
    for (int i = 0; i < 6; ++i)
        if (m_checks[i] != 0) m_result.layers |= kStressChecks[i].layer;
    m_result.quantity = m_quantity;
    m_result.vectorKind = m_vectorKind;
    m_result.principal = m_principal;
    m_result.settings = m_settings;
    CCVDialog::OnOK();
}

// Gathers the view's values and what the dialog needs from the document, runs the dialog and
// applies the result. False means that there is no stress document or the dialog was cancelled;
// the view is then unchanged.
bool RunStressPictureSettings(FieldView& view) {
    ShowDoc* doc = view.GetStressDoc();
    if (doc == nullptr) return false;
    StressDialogContext context;
    context.coordinates.symmetry = doc->IsAxisymmetric() ? 1 : 0;
    context.coordinates.polar = doc->GetCoordinatesMode() != 0;
    context.coordinates.unit = doc->GetLengthUnit();
    context.visible = view.GetVisibleWorldRect();
    // One solved block with a value for code 5 is enough to offer that choice.
    for (const ShowSpace::PostBlock& block : doc->m_Blocks)
        if (block.IsSolved() && !doc->IsValueMissing(5, &block)) context.tsaiHillAvailable = true;
    FieldView* target = &view;
    // Computed on request, not on opening. The bare pointers are good because the dialog is modal
    // and ends before this function returns.
    context.defaults = [doc, target] {
        return ShownRegionStressDefaults(*doc, target->GetStressSettings(),
                                         target->GetVisibleWorldRect());
    };
    StressDialogValues values;
    values.layers = view.GetStressLayers();
    values.quantity = view.GetStressQuantity();
    values.vectorKind = view.GetStressVectorKind();
    values.principal = view.GetPrincipalSelector();
    values.settings = view.GetStressSettings();
    CViewDialogSA dialog(values, std::move(context), &view);
    if (dialog.DoModal() != IDOK) return false;
    const StressDialogValues& r = dialog.GetResult();
    // The view checks the record again against its own visible region before it takes it.
    view.ApplyStressSettings(r.layers, r.quantity, r.vectorKind, r.principal, r.settings);
    return true;
}

}  // namespace ShowSpaceStress
