/*
 * Puts the property sheets for magnetic block, edge and vertex labels on screen and carries the
 * block's stored reluctivities and coercive force into shown permeabilities and a polar pair, and
 * back. The block page loads shown values in its constructor, tracks clicks in DoDataExchange and
 * typing in OnEditChanged, and writes the converted values to the sheet's copy of the record in
 * Finish. ApplyRules derives the enabled controls and captions from the record and m_conducting,
 * so UpdateConducting must run before it. The B-H curve is shared with the caller and changed in
 * place, which is why cancelling and copying the result back treat it separately.
 */
#include "data/views/label_pages_magnetic.h"

#include <memory>

#include "base/geometry.h"
#include "base/numeric.h"
#include "data/curve_checks.h"
#include "data/label_kinds.h"
#include "data/views/curve_editor.h"
#include "model/model_doc.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

namespace {

using namespace LabelPageIds;
using namespace MagneticPageIds;

// Curve editor descriptions of the B-H curve (caption, unit of B and H).
constexpr unsigned kIdsCurveB = 820;
constexpr unsigned kIdsCurveBUnit = 821;
constexpr unsigned kIdsCurveH = 822;
constexpr unsigned kIdsCurveHUnit = 823;

// The vacuum permeability of the stored <-> shown conversion, in single
// precision as the sheet uses it.
double SheetMu0() { return static_cast<float>(kSheetMu0); }

// Reluctivity (m/H) -> relative permeability; 0 (no material) stays 0.
float RelativePermeability(float reluctivity) {
    if (reluctivity == 0.0f) return 0.0f;
    // A stored reluctivity of 795774.7 m/H gives 1 / (795774.7 * 1.256637e-6), about 1, which is
    // vacuum.
    return static_cast<float>(1.0 / (static_cast<double>(reluctivity) * SheetMu0()));
}

// A permeability shown in the page's unit -> reluctivity (m/H); 0 stays 0.
float Reluctivity(float shown, int unit) {
    if (shown == 0.0f) return 0.0f;
    // With unit 0, a shown 1000 becomes 1.256637e-3 H/m and then a reluctivity of about 795.8 m/H.
    // With unit 1 the shown number is already in H/m and is just inverted.
    const double absolute = unit == 0 ? static_cast<double>(shown) * SheetMu0() : shown;
    return static_cast<float>(1.0 / absolute);
}

// Folds every nonzero coordinate class to 1, because the result selects between two caption
// variants or is multiplied into a line number.
int ClassIndex(int coordinateClass) { return coordinateClass != 0 ? 1 : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// CAreaMSPropsCommon

CAreaMSPropsCommon::CAreaMSPropsCommon(CDataPropertySheet& sheet, MSAreaBody& record,
                                       LabelCurve& curve, const ProblemSummary& summary)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_record(record),
      m_curve(curve),
      m_summary(summary),
      m_magnitudeEdit(&m_magnitude),
      m_angleEdit(&m_angle),
      m_conductivityEdit(&record.conductivity),
      m_sourceEdit(record.source) {
    StartOnFirstValue();
    // These are relative permeabilities, matching the initial m_unit of 0.
    std::array<float, 2> shown{RelativePermeability(record.reluctivity1),
                               RelativePermeability(record.reluctivity2)};
    // A nonlinear block shows the curve's initial permeability (read only).
    if (record.nonlinear != 0) shown.fill(NonlinearSwitchValue(false, curve.EmptyValue(), true));
    m_pair.Load({record.reluctivity1, record.reluctivity2}, shown);
    // Vacuum rather than 0, which would leave the block out.
    if (sheet.IsNewLabel() && record.nonlinear == 0 && record.reluctivity1 == 0.0f)
        m_pair.SetBoth(1.0f);
    // The comparison uses the shown numbers, so a nonlinear block, whose two values were just
    // filled alike, always starts linked.
    m_separate = shown[0] != shown[1] ? 1 : 0;
    m_values.Init(kValueX, kValueY, m_pair.ShownData(), 0);
    // The Cartesian components are kept beside the polar pair because a trip through magnitude and
    // angle in single precision need not return the same bits. Finish writes them back when the
    // polar values did not change.
    m_storedHc[0] = record.coerciveX;
    m_storedHc[1] = record.coerciveY;
    const FloatPoint polar = ComplexToPolarDeg(FloatPoint{record.coerciveX, record.coerciveY});
    // Components (0, 1000) give magnitude 1000 and angle 90. The initial pair is taken after
    // ShownValue, so Finish later compares like with like.
    m_magnitude = ShownValue(polar.x);
    m_angle = ShownValue(polar.y);
    m_initialPolar[0] = m_magnitude;
    m_initialPolar[1] = m_angle;
    AddFormulaEdit(kAreaSource);
}

// The edits are attached before the base initialisation, so that they have their windows when the
// loading pass of DoDataExchange calls UpdateText on them.
bool CAreaMSPropsCommon::OnInitDialog() {
    m_values.Subclass(this);
    m_magnitudeEdit.SubclassDlgItem(kMagnitude, this);
    m_angleEdit.SubclassDlgItem(kAngle, this);
    m_conductivityEdit.SubclassDlgItem(kConductivity, this);
    m_sourceEdit.SubclassDlgItem(kAreaSource, this);
    return CLabelPropertyPage::OnInitDialog();
}

// m_conducting is refreshed first because ApplyRules reads it. Passing false keeps mere activation
// of the page from resetting a stored total-current flag.
bool CAreaMSPropsCommon::OnSetActive() {
    const bool result = CLabelPropertyPage::OnSetActive();
    UpdateConducting();
    ApplyRules(false);
    return result;
}

// A block without a material has a first permeability of 0 and no curve; the second value is not
// consulted.
bool CAreaMSPropsCommon::Present() const {
    return m_pair.Shown(0) != 0.0f || m_record.nonlinear != 0;
}

// A formula counts as a source even when its plain value is 0.
bool CAreaMSPropsCommon::SourceSet() const {
    return m_record.source.PlainValue() != 0.0f || m_record.source.HasFormula();
}

bool CAreaMSPropsCommon::CircuitBlocked() const { return m_summary.circuit && m_conducting; }

// Conductivity matters for problem type 7 alone: a static problem with a stored positive
// conductivity is still not conducting. The result is cached, so this must run again after each
// accepted change of the conductivity.
void CAreaMSPropsCommon::UpdateConducting() {
    m_conducting = m_summary.problemType == 7 && m_record.conductivity > 0.0f;
}

void CAreaMSPropsCommon::ShowFrameCaptions() {
    // The frame picks the line within a pair and the class picks the pair: frame 1 in a nonzero
    // class gives 1 + 2 * 1 = 3.
    const int line = (m_record.frame != 0 ? 1 : 0) + 2 * ClassIndex(m_summary.coordinateClass);
    SetItemTextLine(kCaptionX, line, m_summary.coordinateClass, m_record.frame != 0);
    SetItemTextLine(kCaptionY, line, m_summary.coordinateClass, m_record.frame != 0);
    SetItemTextLine(kPermeabilityTitle, m_unit == 1 ? 1 : 0, m_summary.coordinateClass, false);
}

// Follows m_record.nonlinear, so callers must set that flag before calling.
void CAreaMSPropsCommon::ShowCurveControls() {
    const bool nonlinear = m_record.nonlinear != 0;
    CControlRange{GetDlgItem(kCurveButton), 0, GetDlgItem(kAbsolute)}.Show(nonlinear);
    if (CWnd* button = GetDlgItem(kCurveButton)) {
        button->ShowWindow(nonlinear ? SW_SHOW : SW_HIDE);
        button->EnableWindow(nonlinear);
    }
    // The curve replaces the permeability, which is then shown, not taken.
    for (int id : {kValueX, kValueY})
        if (CWnd* edit = GetDlgItem(id)) edit->SendMessage(EM_SETREADONLY, nonlinear ? 1 : 0);
}

// The steps run from wide ranges to narrow ones, each overriding the state left by the one before,
// so their order matters. The circuit rule comes last because it must win over everything that
// enabled the source controls.
void CAreaMSPropsCommon::ApplyRules(bool fromChange) {
    if (m_hWnd == nullptr) return;
    const bool present = Present();
    AllAfter(kNonlinear).Enable(present);
    CControlRange{GetDlgItem(kPolar), 0, GetDlgItem(kConductivityEnd)}.Enable(
        m_summary.problemType == 7 && present);
    if (CWnd* separate = GetDlgItem(kSeparate)) separate->EnableWindow(present);
    const int cls = ClassIndex(m_summary.coordinateClass);
    // The box for a density falling as 1/r is offered for an axisymmetric block that is not
    // conducting.
    const bool axisymmetricCoil = cls == 1 && !m_conducting;
    if (CWnd* optionC = GetDlgItem(kOptionC))
        optionC->ShowWindow(axisymmetricCoil ? SW_SHOW : SW_HIDE);
    // Everything after the nonlinear box was disabled above; going on would enable source controls
    // again for a block without a material.
    if (!present) return;

    const bool sourceSet = SourceSet();
    CControlRange{GetDlgItem(kSourceCaption), 0, GetDlgItem(kTotalCurrent)}.Enable(sourceSet ||
                                                                                   m_conducting);
    if (fromChange && !sourceSet && !m_conducting && m_record.totalCurrent != 0) {
        // The user took the source away: a total current means nothing now.
        // (A stored zero total current is left as it is until then.)
        m_record.totalCurrent = 0;
        // The buttons are set by hand because no loading pass follows. Otherwise the next saving
        // pass would read the old choice and bring the total current back.
        CheckDlgButton(kDensityKind, 1);
        CheckDlgButton(kTotalCurrent, 0);
    }
    const int s = (m_conducting ? 4 : 0) + 2 * cls;
    const int kindLine = cls + (m_conducting ? 2 : 0);
    SetItemTextLine(kDensityKind, kindLine, m_summary.coordinateClass, false);
    SetItemTextLine(kTotalCurrent, kindLine, m_summary.coordinateClass, false);
    SetItemTextLine(kSourceCaption, m_record.totalCurrent + s, m_summary.coordinateClass, false);
    SetItemTextLine(kSourceUnit, m_record.totalCurrent + s, m_summary.coordinateClass, false);
    CControlRange{GetDlgItem(kTotalCurrent), 0, GetDlgItem(kSeries)}.Enable(
        m_conducting || m_record.totalCurrent != 0);
    // Even where the box is visible, it can be used just when a source is set and is given as a
    // total current.
    if (axisymmetricCoil)
        if (CWnd* optionC = GetDlgItem(kOptionC))
            optionC->EnableWindow(sourceSet && m_record.totalCurrent != 0);
    // The circuit drives a conducting block: its source is not the page's.
    if (CircuitBlocked()) AllAfter(kConductivityEnd).Enable(false);
}

// SetBoth makes the value one that OK stores, unlike ShowBoth in OnCurveButton, which changes the
// display.
void CAreaMSPropsCommon::ShowPermeability(float value) {
    m_pair.SetBoth(value);
    m_values.Refresh();
}

void CAreaMSPropsCommon::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    // The DDX calls write straight into the record and the page's members, so the old values are
    // kept to find out what the user's click changed.
    const int oldFrame = m_record.frame;
    const int oldUnit = m_unit;
    const int oldSeparate = m_separate;
    const int oldNonlinear = m_record.nonlinear;
    DDX_Check(dx, kNonlinear, m_record.nonlinear);
    DDX_Check(dx, kSeparate, m_separate);
    DDX_Radio(dx, kUnit, m_unit);
    // DDX_Radio yields -1 when no button of the group is checked. The old unit is kept then, since
    // the unit decides how the shown numbers are converted.
    if (m_unit < 0) m_unit = oldUnit;
    DDX_Radio(dx, kFrame, m_record.frame);
    if (m_record.frame < 0) m_record.frame = oldFrame;
    DDX_Radio(dx, kDensityKind, m_record.totalCurrent);
    // A -1 here would shift the caption line numbers in ApplyRules below their range.
    if (m_record.totalCurrent < 0) m_record.totalCurrent = 0;
    DDX_Radio(dx, kOneConductor, m_record.serial);
    if (m_record.serial < 0) m_record.serial = 0;
    DDX_Check(dx, kOptionC, m_record.optionC);
    // Loading ends here: it only shows the state, and the conversions below answer a user's
    // change.
    if (!dx->m_bSaveAndValidate) {
        m_values.SetSync(m_separate == 0);
        m_values.Refresh();
        m_magnitudeEdit.UpdateText();
        m_angleEdit.UpdateText();
        m_conductivityEdit.UpdateText();
        ShowFrameCaptions();
        ShowCurveControls();
        ApplyRules(false);
        return;
    }
    if (m_record.frame != oldFrame || m_unit != oldUnit) ShowFrameCaptions();
    if (m_record.nonlinear != oldNonlinear) {
        const bool relative = m_unit == 0;
        if (m_record.nonlinear != 0) {
            // The curve starts from the permeability in the field used last: the second if it is
            // current, otherwise the first. This must happen before OnCurveButton, which compares
            // the curve's first point with this initial value.
            const int current = m_values.GetCurrent();
            const float shown = m_pair.Value(current == 1 ? 1 : 0);
            m_curve.SetEmptyValue(NonlinearSwitchValue(true, shown, relative));
            // Clearing the flag here also triggers the linking step below when the values had been
            // separate.
            m_separate = 0;
            CheckDlgButton(kSeparate, 0);
            m_values.SetSync(true);
        } else {
            // Going back to linear takes the curve's initial value, in the page's current unit, as
            // the permeability of both directions.
            ShowPermeability(NonlinearSwitchValue(false, m_curve.EmptyValue(), relative));
        }
        ShowCurveControls();
    }
    if (m_separate != oldSeparate) {
        m_values.SetSync(m_separate == 0);
        // Linking copies the first value into the second.
        if (m_separate == 0) m_pair.Link();
    }
    if (m_unit != oldUnit) {
        // The factor is rounded to single precision before it multiplies.
        m_pair.Scale(static_cast<float>(m_unit == 1 ? kPageMu0 : 795774.7154594767));
        m_values.Refresh();
    }
    ApplyRules(false);
}

void CAreaMSPropsCommon::OnEditChanged(int id) {
    switch (id) {
        case kValueX:
        case kValueY: {
            // For a nonlinear block the fields are read-only displays of the curve's initial
            // permeability, so their text is not checked.
            if (m_record.nonlinear != 0) return;
            // Gives 0 or 1, which holds only while kValueY directly follows kValueX.
            const int index = id - kValueX;
            // The box itself is read because m_separate is brought up to date by DoDataExchange,
            // not by typing.
            const bool linked = IsDlgButtonChecked(kSeparate) == 0;
            if (!CheckTypedComponent(id, index, linked, m_values, m_pair, kIdsPermeabilityRange))
                return;
            // A permeability typed as 0 takes the material away, and a nonzero one brings it back,
            // so the enabling has to follow.
            ApplyRules(true);
            return;
        }
        case kConductivity:
            if (m_conductivityEdit.IsInvalid()) {
                SetPendingError(id, kIdsInvalidNumber);
                return;
            }
            if (m_record.conductivity < 0.0f) {
                SetPendingError(id, kIdsConductivityRange);
                return;
            }
            ClearPendingError();
            // For problem type 7, moving between 0 and a positive conductivity changes the
            // captions and which source controls apply, so the cached flag is renewed before the
            // rules run.
            UpdateConducting();
            ApplyRules(true);
            return;
        case kAreaSource:
            CheckFormulaEdit(m_sourceEdit, id);
            ApplyRules(true);
            return;
        case kMagnitude:
        case kAngle: {
            // Set on any typing, even if the number ends up the same; Finish also compares the
            // values, so typing a number and restoring it still keeps the stored components.
            m_polarTouched = true;
            CEditFloat& edit = id == kMagnitude ? m_magnitudeEdit : m_angleEdit;
            if (edit.IsInvalid())
                SetPendingError(id, kIdsInvalidNumber);
            else
                ClearPendingError();
            return;
        }
        default:
            return;
    }
}

bool CAreaMSPropsCommon::DropsPendingError(int buttonId) {
    // Linking overwrites the second value with the first, so an error pending there loses its
    // meaning. An error in any other control is not dropped by this box.
    if (buttonId == kSeparate)
        return PendingErrorControl() == kValueY && IsDlgButtonChecked(kSeparate) != 0;
    return CLabelPropertyPage::DropsPendingError(buttonId);
}

bool CAreaMSPropsCommon::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A nonzero lParam means that the message comes from a control rather than a menu or an
    // accelerator.
    if (lParam != 0 && id == kCurveButton) {
        if (code == BN_SETFOCUS && !HasPendingError()) {
            GetEngine().SetDefaultButton(kCurveButton);
        } else if (code == BN_KILLFOCUS) {
            GetEngine().SetDefaultButton(0);
            return true;
        } else if (code == BN_CLICKED) {
            // The saving pass brings the record up to date before the editor opens; a pending
            // error keeps the editor closed.
            UpdateData(true);
            if (!HasPendingError()) OnCurveButton();
            return true;
        }
    }
    if (lParam != 0 && id == kNonlinear && code == BN_CLICKED) {
        // This pass runs the switch in DoDataExchange, which hands the shown permeability to the
        // curve before the editor opens on it. Unchecking the box needs nothing beyond the pass.
        UpdateData(true);
        if (!HasPendingError() && m_record.nonlinear != 0) OnCurveButton();
        return true;
    }
    return CLabelPropertyPage::OnCommand(wParam, lParam);
}

void CAreaMSPropsCommon::OnCurveButton() {
    // An empty curve takes the same path as one whose first point no longer matches, for instance
    // after the permeability was changed while the block was linear. Any existing points are
    // dropped.
    if (m_curve.Count() == 0 || !NearlyEqual(m_curve.At(0).b, m_curve.EmptyValue(), 6)) {
        // A curve that does not start with the initial reluctivity starts
        // again from the origin with it.
        m_curve.Clear();
        SplineMisc::splineNode origin;
        origin.b = m_curve.EmptyValue();
        m_curve.AppendNode(origin);
        // The restart counts as a change even if the user then edits nothing, so cancelling the
        // sheet asks first if the block stays nonlinear.
        m_curve.SetChanged(true);
    }
    CurveAxisInfo axes[2];
    axes[0] = CurveAxisInfo{LoadResString(kIdsCurveB), LoadResString(kIdsCurveBUnit),
                            CurveAxisInfo::kPositive, 0.0, m_sheet.GetLabelName()};
    axes[1] = CurveAxisInfo{LoadResString(kIdsCurveH), LoadResString(kIdsCurveHUnit),
                            CurveAxisInfo::kPositive, 2.0, ""};
    // The focused control is remembered by id before the editor takes the focus; 0 means there is
    // nothing to restore.
    CWnd* focus = CWnd::GetFocus();
    const int focusId = focus != nullptr ? focus->GetDlgCtrlID() : 0;
    EditCurve(m_curve, axes, m_magnitude, kCurveSwapped, this);
    // The editor's window is gone: the focus goes back where it was.
    if (CWnd* back = focusId != 0 ? GetDlgItem(focusId) : nullptr) back->SetFocus();
    // At least three points are needed. A fresh curve left with its origin alone, or with one
    // added point, ends here.
    if (m_curve.Count() <= 2) {
        // Too few points for a curve: the block is linear again.
        m_record.nonlinear = 0;
        // The box must follow the flag, or the next saving pass would read it as checked and make
        // the block nonlinear again.
        CheckDlgButton(kNonlinear, 0);
        ShowPermeability(NonlinearSwitchValue(false, m_curve.EmptyValue(), m_unit == 0));
        ShowCurveControls();
        // ShowCurveControls has just hidden and disabled the curve button, which may have held the
        // focus, so the focus moves to a control that remains.
        if (CWnd* box = GetDlgItem(kNonlinear)) box->SetFocus();
        GetEngine().SetDefaultButton(0);
    } else {
        // The initial permeability of the curve as edited, for display.
        m_pair.ShowBoth(NonlinearSwitchValue(false, m_curve.EmptyValue(), m_unit == 0));
        m_values.Refresh();
    }
    ApplyRules(false);
}

bool CAreaMSPropsCommon::OnQueryCancel() {
    // A linear block does not use its curve, so changes to it are given up without a question.
    if (m_record.nonlinear == 0 || !m_curve.IsChanged()) return true;
    if (ShowMessageBoxId(kIdsCurveChangedCancel, MB_YESNO | MB_ICONQUESTION) != kIdYes)
        return false;
    // With the mark cleared, a further query during the same close does not ask again. The points
    // themselves are not restored here.
    m_curve.SetChanged(false);
    return true;
}

std::string CAreaMSPropsCommon::GetToolTipText(int id) {
    const bool blocked = CircuitBlocked();
    switch (id) {
        case kAreaSource:
            // The source edit explains itself just while it is disabled; the buttons below do so
            // whenever the circuit drives the block. The window test comes first because
            // GetDlgItem needs the page to exist.
            if (blocked && m_hWnd != nullptr && !GetDlgItem(kAreaSource)->IsWindowEnabled())
                return LoadResString(kIdsCircuitSourceTip);
            break;
        case kOptionC:
        case kDensityKind:
        case kTotalCurrent:
        case kOneConductor:
        case kSeries:
            if (blocked) return LoadResString(kIdsCircuitSourceTip);
            break;
        default:
            break;
    }
    return CLabelPropertyPage::GetToolTipText(id);
}

void CAreaMSPropsCommon::OnOK() {
    // The record must hold the converted values before the base class completes OK.
    Finish();
    CLabelPropertyPage::OnOK();
}

void CAreaMSPropsCommon::Finish() {
    const auto reluctivity = [this](float shown) { return Reluctivity(shown, m_unit); };
    std::array<float, 2> result{m_pair.Result(0, m_unit == 0, reluctivity),
                                m_pair.Result(1, m_unit == 0, reluctivity)};
    // Linked values are stored as one, but only after a touch: two stored reluctivities that
    // differ in their bits yet show the same number both survive an unchanged OK.
    if (m_separate == 0 && m_pair.AnyTouched()) result[1] = result[0];
    m_record.reluctivity1 = result[0];
    m_record.reluctivity2 = result[1];

    const bool polarUnchanged =
        !m_polarTouched || (m_magnitude == m_initialPolar[0] && m_angle == m_initialPolar[1]);
    if (polarUnchanged) {
        m_record.coerciveX = m_storedHc[0];
        m_record.coerciveY = m_storedHc[1];
    } else {
        // Magnitude 1000 at 30 degrees gives about (866.03, 500). The product is formed in double
        // and rounded once on storing.
        m_record.coerciveX = static_cast<float>(static_cast<double>(m_magnitude) * CosDeg(m_angle));
        m_record.coerciveY = static_cast<float>(static_cast<double>(m_magnitude) * SinDeg(m_angle));
    }
}

// ---------------------------------------------------------------------------
// Edge and vertex pages

CEdgeMSPropsGeneral::CEdgeMSPropsGeneral(CDataPropertySheet& sheet, EdgeBody& record,
                                         int coordinateClass, double lengthFactor)
    : CEdgeESPropsGeneral(sheet, record, coordinateClass, lengthFactor, kTemplateId),
      m_class(coordinateClass) {}

bool CEdgeMSPropsGeneral::OnInitDialog() {
    const bool result = CEdgeESPropsGeneral::OnInitDialog();
    const int line = ClassIndex(m_class);
    SetItemTextLine(kEdgeCaption1, line, m_class, false);
    SetItemTextLine(kEdgeCaption2, line, m_class, false);
    return result;
}

CNodeMSPropsGeneral::CNodeMSPropsGeneral(CDataPropertySheet& sheet, NodeBody& record,
                                         int coordinateClass)
    // The electrostatic unit lines stay at their first line: this page's
    // captions follow the class (OnInitDialog).
    : CNodeESPropsGeneral(sheet, record, 0, kTemplateId), m_class(coordinateClass) {}

// The base was given class 0, so the real class, kept in m_class, is applied to this page's
// captions after the base has finished.
bool CNodeMSPropsGeneral::OnInitDialog() {
    const bool result = CNodeESPropsGeneral::OnInitDialog();
    const int line = ClassIndex(m_class);
    SetItemTextLine(kNodeCaption1, line, m_class, false);
    SetItemTextLine(kNodeCaption2, line, m_class, false);
    return result;
}

// ---------------------------------------------------------------------------
// Sheets

bool CAreaMSProps::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Returning true swallows the command and keeps the sheet open when the user declines. The
    // query is skipped if the page's window does not exist, as there is then no edit to lose.
    if (LOWORD(wParam) == IDCANCEL && Page().m_hWnd != nullptr && !Page().OnQueryCancel())
        return true;
    return CLabelPropsSheet::OnCommand(wParam, lParam);
}

void CAreaMSProps::OnClose() {
    // Closing the window gets the same question; returning without calling the base leaves the
    // sheet open.
    if (Page().m_hWnd != nullptr && !Page().OnQueryCancel()) return;
    CLabelPropsSheet::OnClose();
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// Returns true when the label's record was replaced, and false for a record of another type or a
// sheet not left with OK.
bool RunAreaSheet(DataEditor::Item& label, LabelProperties& properties,
                  const ProblemSummary& summary) {
    auto* typed = dynamic_cast<LabelRecordOf<MSAreaBody>*>(&properties);
    if (typed == nullptr) return false;
    MSAreaBody& target = typed->record;
    // The sheet copies the record but receives the curve by reference, so the curve editor works
    // directly on target.curve.
    auto sheet = std::make_unique<CAreaMSProps>(target, target.curve, label, summary);
    if (sheet->DoModal() != IDOK) return false;
    // Every field but the curve, which the page edited in place.
    LabelCurve curve = target.curve;
    // The sheet's record still carries the curve as it was when the sheet opened, and this
    // assignment overwrites the edited one. The edited curve is therefore saved before it and put
    // back after it.
    target = sheet->Record();
    target.curve = curve;
    return true;
}

}  // namespace

void RegisterMagneticLabelSheets() {
    // Both kinds share the same sheets; the pages tell them apart through the problem type in the
    // summary.
    for (int kind : {1, 7}) {
        RegisterLabelSheet(
            kind, CDataDoc::kAreaList,
            [](CDataDoc&, DataEditor::Item& label, LabelProperties& properties,
               const ProblemSummary& summary) { return RunAreaSheet(label, properties, summary); });
        // Edges and vertices have no curve edited in place, so the general runner serves them,
        // while blocks need RunAreaSheet.
        RegisterLabelSheet(kind, CDataDoc::kEdgeList,
                           MakeLabelSheetRunner<MSEdgeBody>([](const MSEdgeBody& record,
                                                               const DataEditor::Item& label,
                                                               const ProblemSummary& summary) {
                               return std::make_unique<CEdgeMSProps>(
                                   record, label, summary.coordinateClass,
                                   ModelSpace::LengthUnitFactor(summary.lengthUnit));
                           }));
        RegisterLabelSheet(
            kind, CDataDoc::kVertexList,
            MakeLabelSheetRunner<NodeBody>([](const NodeBody& record, const DataEditor::Item& label,
                                              const ProblemSummary& summary) {
                return std::make_unique<CNodeMSProps>(record, label, summary.coordinateClass);
            }));
    }
}
