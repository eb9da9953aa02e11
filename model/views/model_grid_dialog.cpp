/*
 * Edits a grid as numbers in the display unit and hands it back in metres. Typing in a number
 * field goes through OnCommand to OnNumberChanged, which keeps one pending error in m_validation;
 * OnOK will not close while it is set, and then tests the steps again. The show box governs the
 * other controls, and the separate box decides whether the second step counts. GetGrid and
 * GetFlags read the members, so they reflect the last data exchange.
 */
#include "model/views/model_grid_dialog.h"

#include <string>

#include "model/views/model_dialog_text.h"
#include "platform/resources.h"
#include "platform/win/controls.h"

namespace {

// The labels all receive the same unit text, so their order here does not matter.
constexpr int kUnitLabelIds[] = {1185, 1186, 1187, 1188};

}  // namespace

CGridDialog::CGridDialog(const ViewGrid& grid, const ModelSpace::ModelCoordinates& settings,
                         int flags, CWnd* parent)
    : CCVDialog(kTemplateId, parent),
      m_settings(settings),
      m_originX(&m_origin[0]),
      m_originY(&m_origin[1]) {
    // The factor is metres per display unit. With a factor of 0.01 a step of 0.05 m is shown as 5,
    // and GetGrid turns 5 back into 0.05.
    const double f = ModelSpace::LengthUnitFactor(settings.lengthUnit);
    m_steps = {static_cast<float>(grid.stepX / f), static_cast<float>(grid.stepY / f)};
    m_origin = {static_cast<float>(grid.originX / f), static_cast<float>(grid.originY / f)};
    // Compared after rounding to float, so steps that differ by less than float precision count as
    // equal.
    m_separate = m_steps[0] != m_steps[1] ? 1 : 0;
    m_show = (flags & kShowGrid) != 0 ? 1 : 0;
    m_snap = (flags & kSnapToGrid) != 0 ? 1 : 0;
    m_automatic = (flags & kAutomaticGrid) != 0 ? 1 : 0;
    m_original = m_steps;
    m_stepEdits.Init(kStepXId, kStepYId, m_steps.data(), 0);
}

bool CGridDialog::OnInitDialog() {
    m_stepEdits.Subclass(this);
    m_originX.SubclassDlgItem(kOriginXId, this);
    m_originY.SubclassDlgItem(kOriginYId, this);
    ModelSpace::SubstituteAxisCaptions(*this, m_settings.first, false, m_settings.lengthUnit);
    const bool result = CCVDialog::OnInitDialog();
    const std::string unit = ModelSpace::UnitInParentheses(m_settings);
    for (int id : kUnitLabelIds) SetDlgItemText(id, unit);
    return result;
}

void CGridDialog::EnableGridControls() {
    // The error goes first: disabling the control that has the focus moves
    // the focus on, which would report it.
    if (m_show == 0 && m_validation.invalid != 0) m_validation = CCVValidationState{};
    CControlRange range{GetDlgItem(kShowId), 0, GetDlgItem(kLastControlId)};
    range.Enable(m_show != 0);
}

void CGridDialog::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    // The exchange overwrites both members, so the old values are kept to tell whether the user
    // changed a box. Filling the controls applies both states regardless.
    const int oldShow = m_show;
    const int oldSeparate = m_separate;
    DDX_Check(dx, kShowId, m_show);
    DDX_Check(dx, kSnapId, m_snap);
    DDX_Check(dx, kSeparateId, m_separate);
    DDX_Check(dx, kAutomaticId, m_automatic);
    if (!dx->m_bSaveAndValidate || m_show != oldShow) EnableGridControls();
    if (!dx->m_bSaveAndValidate || m_separate != oldSeparate) m_stepEdits.SetSync(m_separate == 0);
}

unsigned CGridDialog::StepError(int index) {
    // The text is tested first, because the stored step says nothing about text that is no number.
    if (m_stepEdits.Edit(index).IsInvalid()) return kIdsInvalidNumber;
    // Written as "greater than zero or error", so zero, negative values and NaN are all refused.
    return m_steps[static_cast<std::size_t>(index)] > 0.0f ? 0u : kIdsStepNotPositive;
}

void CGridDialog::OnNumberChanged(int id) {
    unsigned error = 0;
    if (id == kStepXId || id == kStepYId) {
        // The step ids are consecutive: 1052 gives index 0 and 1053 gives index 1.
        error = StepError(id - kStepXId);
    } else {
        CEditFloat& edit = id == kOriginXId ? m_originX : m_originY;
        if (edit.IsInvalid()) error = kIdsInvalidNumber;
    }
    if (error == 0) {
        m_validation = CCVValidationState{};
        return;
    }
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = LoadResString(error);
    m_validation.warned = 0;
}

bool CGridDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A nonzero lParam marks a message from a control, as opposed to a menu or a shortcut.
    if (lParam != 0 && code == EN_CHANGE &&
        (id == kStepXId || id == kStepYId || id == kOriginXId || id == kOriginYId)) {
        OnNumberChanged(id);
        return true;
    }
    // Acts as the box receives the focus, ahead of the click that would clear it, and only while
    // it is still checked.
    if (lParam != 0 && code == BN_SETFOCUS && id == kSeparateId && m_validation.invalid != 0 &&
        m_validation.invalidControl == kStepYId && IsDlgButtonChecked(kSeparateId) != 0) {
        // The y step stops mattering when the steps are made equal again.
        m_validation = CCVValidationState{};
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

void CGridDialog::OnOK() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return;
    }
    if (!UpdateData(true)) return;
    // With equal steps only the first is tested, since GetGrid then uses it for both axes.
    const int count = m_separate != 0 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        const unsigned error = StepError(i);
        if (error == 0) continue;
        // For example, a dialog opened with step 5, changed to 0 and then set to hide the grid
        // closes with 5 again.
        if (m_show == 0) {
            // Hidden steps cannot be mended here: the grid keeps its own.
            m_steps[static_cast<std::size_t>(i)] = m_original[static_cast<std::size_t>(i)];
            continue;
        }
        m_validation.invalid = 1;
        m_validation.invalidControl = kStepXId + i;
        m_validation.errorText = LoadResString(error);
        m_validation.warned = 0;
        ReportInvalid();
        return;
    }
    CCVDialog::OnOK();
}

ViewGrid CGridDialog::GetGrid() const {
    const double f = ModelSpace::LengthUnitFactor(m_settings.lengthUnit);
    const double stepY = m_separate != 0 ? m_steps[1] : m_steps[0];
    return ViewGrid(m_origin[0] * f, m_origin[1] * f, m_steps[0] * f, stepY * f);
}

int CGridDialog::GetFlags() const {
    return (m_show != 0 ? kShowGrid : 0) | (m_snap != 0 ? kSnapToGrid : 0) |
           (m_automatic != 0 ? kAutomaticGrid : 0);
}
