/*
 * Runs the property pages for the heat labels of blocks and edges and registers their sheets,
 * together with the vertex sheet, for problem kinds 2 and 3. Most edits write straight into the
 * sheet's record, while the two block conductivities wait in m_values until Finish copies them on
 * OK. DoDataExchange moves data both ways, and on saving it compares old and new check boxes to
 * carry a value between its constant and its curve. The edit handlers put back a remembered good
 * value when they refuse a text. Cancel and close first ask the block page about changed curves.
 */
#include "data/views/label_pages_heat.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "data/curve_checks.h"
#include "data/data_doc.h"
#include "data/label_kinds.h"
#include "data/views/curve_editor.h"
#include "model/model_doc.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

namespace {

using namespace HeatPageIds;

constexpr unsigned kIdsTemperatureCaption = 824;
constexpr unsigned kIdsTemperatureUnit = 825;
constexpr unsigned kIdsFirstValueCaption = 826;  // + 2 x curve, unit + 1

// The boxes, buttons and last replaced controls of the three curves.
constexpr int kCurveBoxes[3] = {kNonlinear, kSourceCurve, kHeatCurve};
// The three arrays are parallel: one index, passed around as `which`, picks the box, button and
// range end of the same curve. 0 is the conductivity, 1 the heat source and 2 the specific heat,
// the order that EditMaterialCurve and HeatCurveAxes also rely on.
constexpr int kCurveButtons[3] = {kConductivityButton, kSourceButton, kHeatButton};
constexpr int kCurveRangeEnds[3] = {kConductivityEnd, kSourceEnd, kHeatEnd};

// Turns a control id into that curve index; -1 means the control belongs to none of the three, so
// callers must test for it before indexing.
int CurveOfControl(const int (&ids)[3], int id) {
    for (int i = 0; i < 3; ++i)
        if (ids[i] == id) return i;
    return -1;
}

// Edge boxes in tab order, with the kind each stands for (2: a part of the
// combination).
constexpr int kEdgeBoxes[7] = {kTemperatureBox, kFluxBox, kConvectionBox, kRadiationBox,
                               kFloatingBox,    kEvenBox, kOddBox};
constexpr int kEdgeBoxKinds[7] = {HTEdgeBody::temperatureKind, HTEdgeBody::combined,
                                  HTEdgeBody::combined,        HTEdgeBody::combined,
                                  HTEdgeBody::floating,        HTEdgeBody::evenPeriodic,
                                  HTEdgeBody::oddPeriodic};
// A zero here does double duty: the box is no part of the combination, and SaveBoxes takes it as
// the sign that the box excludes the others. A new part therefore needs a nonzero bit of its own,
// in the same position as its box and kind.
constexpr int kEdgeBoxBits[7] = {
    0, HTEdgeBody::kHeatFlux, HTEdgeBody::kConvection, HTEdgeBody::kRadiation, 0, 0, 0};

}  // namespace

void HeatCurveAxes(int which, const std::string& labelName, CurveAxisInfo axes[2]) {
    // String ids come in pairs of caption and unit, so curve 0 reads 826 and 827, curve 1 reads
    // 828 and 829, and curve 2 reads 830 and 831.
    const unsigned caption = kIdsFirstValueCaption + 2u * static_cast<unsigned>(which);
    axes[0] =
        CurveAxisInfo{LoadResString(kIdsTemperatureCaption), LoadResString(kIdsTemperatureUnit),
                      CurveAxisInfo::kNotNegative, 300.0, labelName};
    // Only the heat source may take values of any sign; conductivity and specific heat curves must
    // stay positive.
    axes[1] = CurveAxisInfo{LoadResString(caption), LoadResString(caption + 1),
                            which == 1 ? CurveAxisInfo::kAnySign : CurveAxisInfo::kPositive, 1.0,
                            std::string()};
}

// ---------------------------------------------------------------------------
// CAreaHTPropsGeneral

CAreaHTPropsGeneral::CAreaHTPropsGeneral(CDataPropertySheet& sheet, HTAreaBody& record,
                                         int coordinateClass)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_record(record),
      m_class(coordinateClass),
      m_source(record.heatSource),
      m_specificHeat(&record.specificHeat),
      m_density(&record.density) {
    StartOnFirstValue();
    // The conductivities are edited in this page-side pair, not in the record, so the record's own
    // two fields are out of date until Finish runs.
    m_values = {record.conductivity1, record.conductivity2};
    m_goodValues = m_values;
    m_goodSpecificHeat = record.specificHeat;
    m_goodDensity = record.density;
    // Nothing in the record is read as a separate mark; it is derived from the values. A record
    // with 45 and 45 opens linked, one with 45 and 30 opens with two independent values.
    m_separate = m_values[0] != m_values[1] ? 1 : 0;
    // The source's curve state lives in the item's flags, so the check box needs this integer
    // copy; the other two boxes exchange directly with record fields. Code that changes the flag
    // must keep the copy in step.
    m_sourceCurve = (record.heatSource.CodeWord() & ItemFlags::kCurveInUse) != 0 ? 1 : 0;
    // The group works on m_values itself through this pointer, so code that assigns m_values has
    // to call Refresh, directly or through UpdateData, before the edits show it.
    m_group.Init(kValueX, kValueY, m_values.data(), 0);
    AddFormulaEdit(kHeatSource);
}

bool CAreaHTPropsGeneral::OnInitDialog() {
    // The edits are attached before the base class starts the page, so they are in place for
    // anything it shows in them.
    m_group.Subclass(this);
    m_source.SubclassDlgItem(kHeatSource, this);
    m_specificHeat.SubclassDlgItem(kSpecificHeat, this);
    m_density.SubclassDlgItem(kDensity, this);
    return CLabelPropertyPage::OnInitDialog();
}

// Tells whether the block has a material: a conductivity curve counts by itself, otherwise the
// first value must not be 0. It reads m_values because the record's constants lag behind until
// Finish.
bool CAreaHTPropsGeneral::Present() const {
    return m_record.nonlinearConductivity != 0 || m_values[0] != 0.0f;
}

void CAreaHTPropsGeneral::ShowCaptions() {
    const int line = (m_record.frame != 0 ? 1 : 0) + 2 * (m_class != 0 ? 1 : 0);
    SetItemTextLine(kCaptionX, line, m_class, m_record.frame != 0);
    SetItemTextLine(kCaptionY, line, m_class, m_record.frame != 0);
}

// Swaps one curve's constant-value controls for its button, or back, following the check box on
// screen. It refines what AllAfter(kNonlinear).Enable sets for the whole page, so it must run
// after that call; in the other order the controls it disabled would be enabled again.
void CAreaHTPropsGeneral::ShowCurveControls(int which) {
    CWnd* button = GetDlgItem(kCurveButtons[which]);
    if (button == nullptr) return;
    const bool checked = IsDlgButtonChecked(kCurveBoxes[which]) != 0;
    // Without a material only the conductivity's own controls work.
    const bool usable = which == 0 || Present();
    // The constant value's controls give their place to the curve button.
    CControlRange range{button, 0, GetDlgItem(kCurveRangeEnds[which])};
    // The range is set first and the button last, so the button's final state is exact: visible
    // when the box is checked, and enabled only if there is a material as well.
    range.Show(checked);
    if (!usable) range.Enable(false);
    button->ShowWindow(checked ? SW_SHOW : SW_HIDE);
    button->EnableWindow(checked && usable);
    if (which == 0) {
        // The two values do not apply while the curve does.
        const bool linear = !checked;
        // Separate values need a nonzero first value to start from, so the box for them stays
        // disabled while the first value is 0, even without a curve.
        if (CWnd* x = GetDlgItem(kValueX)) x->EnableWindow(linear);
        if (CWnd* y = GetDlgItem(kValueY)) y->EnableWindow(linear);
        if (CWnd* separate = GetDlgItem(kSeparate))
            separate->EnableWindow(linear && m_values[0] != 0.0f);
    }
}

void CAreaHTPropsGeneral::UpdateLink() { m_group.SetSync(m_separate == 0); }

void CAreaHTPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    // The exchange below overwrites these fields, so their old states are taken first; on saving,
    // the differences tell which box was clicked and which conversion has to run.
    const int oldFrame = m_record.frame;
    const int oldSeparate = m_separate;
    const int oldNonlinear = m_record.nonlinearConductivity;
    const int oldSourceCurve = m_sourceCurve;
    const int oldHeatCurve = m_record.nonlinearSpecificHeat;
    DDX_Radio(dx, kFrame, m_record.frame);
    // A radio group with no button checked yields -1; the old frame is kept so that this never
    // reaches the record.
    if (m_record.frame < 0) m_record.frame = oldFrame;
    DDX_Check(dx, kSeparate, m_separate);
    DDX_Check(dx, kNonlinear, m_record.nonlinearConductivity);
    DDX_Check(dx, kSourceCurve, m_sourceCurve);
    DDX_Check(dx, kHeatCurve, m_record.nonlinearSpecificHeat);
    if (!dx->m_bSaveAndValidate) {
        // The link is set before the edits are refreshed, and the general enabling comes before
        // ShowCurveControls, which then takes back what a curve or a lacking material rules out.
        UpdateLink();
        m_group.Refresh();
        m_source.UpdateText();
        m_specificHeat.UpdateText();
        m_density.UpdateText();
        AllAfter(kNonlinear).Enable(Present());
        ShowCaptions();
        for (int which = 0; which < 3; ++which) ShowCurveControls(which);
        return;
    }
    if (m_record.frame != oldFrame) ShowCaptions();
    // This step must stay ahead of the comparison of m_separate below: turning the curve on clears
    // m_separate, and that comparison then links the edits and refreshes them.
    if (m_record.nonlinearConductivity != oldNonlinear) {
        LabelCurve& curve = m_record.conductivityCurve;
        if (m_record.nonlinearConductivity != 0) {
            // The curve starts from the value shown; the values are linked.
            curve.SetEmptyValue(m_values[static_cast<std::size_t>(m_group.GetCurrent() & 1)]);
            m_separate = 0;
            CheckDlgButton(kSeparate, 0);
        } else {
            // Switching the curve off gives both directions the constant kept in the curve. The
            // remembered good values follow, so a text refused later does not bring back a value
            // from before the curve.
            m_values = {curve.EmptyValue(), curve.EmptyValue()};
            m_goodValues = m_values;
            m_group.Refresh();
        }
    }
    if (m_separate != oldSeparate) {
        // Linking shows the first value in both edits.
        UpdateLink();
        m_group.Refresh();
    }
    if (m_sourceCurve != oldSourceCurve) {
        DataItemSingleRW<float>& source = m_record.heatSource;
        if (m_sourceCurve != 0) {
            // The constant moves into the curve as its empty value before the flags change, and
            // the other branch takes it back from there. A formula does not survive the round
            // trip: its flag is cleared and only the plain number is carried over.
            source.Curve().SetEmptyValue(source.PlainValue());
            source.SetFlags(ItemFlags::kFormula, false);
            source.SetFlags(ItemFlags::kCurve, true);
        } else {
            source.SetValue(source.Curve().EmptyValue());
            source.SetFlags(ItemFlags::kCurve, false);
            m_source.UpdateText();
        }
    }
    if (m_record.nonlinearSpecificHeat != oldHeatCurve) {
        LabelCurve& curve = m_record.specificHeatCurve;
        if (m_record.nonlinearSpecificHeat != 0) {
            // Works as for the source, but the number goes to and from a plain record field, with
            // the remembered good value kept in step on the way back.
            curve.SetEmptyValue(m_record.specificHeat);
        } else {
            m_record.specificHeat = curve.EmptyValue();
            m_goodSpecificHeat = m_record.specificHeat;
            m_specificHeat.UpdateText();
        }
    }
    // A change of frame alone needs no enabling pass, since it affects only the captions.
    if (m_record.nonlinearConductivity != oldNonlinear || m_separate != oldSeparate ||
        m_sourceCurve != oldSourceCurve || m_record.nonlinearSpecificHeat != oldHeatCurve) {
        AllAfter(kNonlinear).Enable(Present());
        for (int which = 0; which < 3; ++which) ShowCurveControls(which);
    }
}

bool CAreaHTPropsGeneral::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A nonzero lParam marks a message sent by a control rather than by a menu or an accelerator.
    // While the entered field itself has a pending error, the earlier remembered value stands.
    if (lParam != 0 && code == EN_SETFOCUS && PendingErrorControl() != id) {
        // What the field holds as the user enters it is what a refused
        // value gives way to.
        if (id == kValueX || id == kValueY) m_goodValues = m_values;
        if (id == kSpecificHeat) m_goodSpecificHeat = m_record.specificHeat;
        if (id == kDensity) m_goodDensity = m_record.density;
    }
    if (lParam != 0) {
        const int button = CurveOfControl(kCurveButtons, id);
        // A click on a curve button is finished here and does not go on to the base class.
        if (button >= 0 && code == BN_CLICKED) {
            EditMaterialCurve(button);
            return true;
        }
        if (button >= 0 && code == BN_SETFOCUS) {
            // The base class goes first because it may leave an error pending; in that case OK
            // stays the default button.
            const bool handled = CLabelPropertyPage::OnCommand(wParam, lParam);
            // The curve button answers Enter while it has the focus.
            if (!HasPendingError()) {
                GetEngine().SetDefaultButton(id);
                // The default frame is taken off OK by hand, because the page and the sheet are
                // separate windows and two buttons would otherwise look like the default.
                if (CWnd* ok = m_sheet.GetDlgItem(IDOK))
                    ok->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, 1);
            }
            return handled;
        }
        if (button >= 0 && code == BN_KILLFOCUS) {
            SetDefaultToOk();
            return true;
        }
        const int box = CurveOfControl(kCurveBoxes, id);
        if (box >= 0 && code == BN_CLICKED) {
            // The order matters: the click has to be taken into the record first, because
            // DoDataExchange gives the curve its empty value, and EditMaterialCurve compares the
            // curve with that value and falls back to it.
            const bool handled = CLabelPropertyPage::OnCommand(wParam, lParam);
            // Checking a box opens its curve at once.
            if (!HasPendingError() && IsDlgButtonChecked(id) != 0) EditMaterialCurve(box);
            return handled;
        }
    }
    return CLabelPropertyPage::OnCommand(wParam, lParam);
}

// Undoes what the focus on a curve button did: the page gives up its own default button and OK
// gets its default frame back.
void CAreaHTPropsGeneral::SetDefaultToOk() {
    GetEngine().SetDefaultButton(0);
    if (CWnd* ok = m_sheet.GetDlgItem(IDOK)) ok->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
}

// Opens the editor on one curve of the record and settles the result. With a conductivity of 45
// and an editor left without points, Count() is 0, the box is cleared and both values return to
// 45. Two or more points keep the curve in use.
void CAreaHTPropsGeneral::EditMaterialCurve(int which) {
    LabelCurve& curve = which == 0   ? m_record.conductivityCurve
                        : which == 1 ? m_record.heatSource.Curve()
                                     : m_record.specificHeatCurve;
    // A curve that no longer starts at the constant value shown before is
    // begun anew.
    if (curve.Count() == 0 || !NearlyEqual(curve.At(0).y, curve.EmptyValue(), 6)) curve.Clear();
    CurveAxisInfo axes[2];
    HeatCurveAxes(which, m_sheet.GetLabelName(), axes);
    EditCurve(curve, axes, 0.0, kCurveDirect, this);
    // A single point counts as no curve, the same as none.
    if (curve.Count() <= 1) {
        // Not a curve: back to the constant value.
        const float value = curve.EmptyValue();
        switch (which) {
            case 0:
                m_record.nonlinearConductivity = 0;
                // Each case resets both the mark of the curve and the constant that replaces it;
                // UpdateData(false) below shows whatever is set here, so both must be set before
                // it.
                m_values = {value, value};
                m_goodValues = m_values;
                break;
            case 1:
                m_sourceCurve = 0;
                m_record.heatSource.SetValue(value);
                m_record.heatSource.SetFlags(ItemFlags::kCurve, false);
                break;
            default:
                m_record.nonlinearSpecificHeat = 0;
                m_record.specificHeat = value;
                m_goodSpecificHeat = value;
                break;
        }
        UpdateData(false);
        // Clearing the box hides the curve button, which may have had the focus and been the
        // default. The focus therefore moves to the box, and OK becomes the default again.
        if (CWnd* box = GetDlgItem(kCurveBoxes[which])) box->SetFocus();
        SetDefaultToOk();
        return;
    }
    UpdateData(false);
}

void CAreaHTPropsGeneral::OnEditChanged(int id) {
    if (id == kHeatSource) {
        CheckFormulaEdit(m_source, id);
        return;
    }
    if (id == kSpecificHeat || id == kDensity) {
        CEditFloat& edit = id == kSpecificHeat ? m_specificHeat : m_density;
        // The edit is bound to this record field, so a number such as -5 is already stored when it
        // is tested here; refusing it means writing the good value back. Zero is accepted for both
        // quantities.
        float& value = id == kSpecificHeat ? m_record.specificHeat : m_record.density;
        float& good = id == kSpecificHeat ? m_goodSpecificHeat : m_goodDensity;
        // A refused text leaves the value the field had when it was entered
        // (not a number typed on the way).
        if (edit.IsInvalid()) {
            value = good;
            SetPendingError(id, kIdsInvalidNumber);
        } else if (value < 0.0f) {
            value = good;
            SetPendingError(id, id == kSpecificHeat ? kIdsSpecificHeatRange : kIdsDensityRange);
        } else {
            ClearPendingError();
        }
        return;
    }
    if (id != kValueX && id != kValueY) return;
    // While the curve is in use the two constants do not apply, so their text is not checked.
    if (m_record.nonlinearConductivity != 0) return;
    // The subtraction gives 0 or 1 only as long as kValueY directly follows kValueX.
    const std::size_t index = static_cast<std::size_t>(id - kValueX);
    const bool linked = IsDlgButtonChecked(kSeparate) == 0;
    const bool invalid = m_group.Edit(static_cast<int>(index)).IsInvalid();
    const float value = m_values[index];
    // Zero is allowed only for linked values, where it means no material. Linked 0 passes and
    // disables the controls that need a material; with separate values, 45 and 0 is refused, since
    // one direction alone cannot be without material.
    if (invalid || value < 0.0f || (value == 0.0f && !linked)) {
        // A refused text leaves the values the fields had when entered.
        if (linked)
            m_values = m_goodValues;
        else
            m_values[index] = m_goodValues[index];
        SetPendingError(id, invalid ? kIdsInvalidNumber : kIdsHeatConductivityRange);
        return;
    }
    ClearPendingError();
    // The new value may have crossed 0, which changes Present(): going from 0 to 45 brings the
    // other controls back, going to 0 turns them off.
    AllAfter(kNonlinear).Enable(Present());
    for (int which = 0; which < 3; ++which) ShowCurveControls(which);
}

// Decides whether a click on a box may discard the pending error instead of being held up by it.
// Each curve box answers for the constant it replaces, and for no other field; the density has no
// curve and so no case here.
bool CAreaHTPropsGeneral::DropsPendingError(int buttonId) {
    const int error = PendingErrorControl();
    switch (buttonId) {
        case kSeparate:
            // Linking the values makes a refused second value irrelevant.
            return error == kValueY && IsDlgButtonChecked(kSeparate) != 0;
        case kNonlinear:
            return error == kValueX || error == kValueY;
        case kSourceCurve:
            return error == kHeatSource;
        case kHeatCurve:
            return error == kSpecificHeat;
        default:
            return CLabelPropertyPage::DropsPendingError(buttonId);
    }
}

// Finish comes first, so the record holds the edited conductivities by the time the base class
// handles OK.
void CAreaHTPropsGeneral::OnOK() {
    Finish();
    CLabelPropertyPage::OnOK();
}

// Copies the only values still held outside the record. Linked values are both written from the
// first, whatever the second holds, so the page opens linked again next time.
void CAreaHTPropsGeneral::Finish() {
    m_record.conductivity1 = m_values[0];
    m_record.conductivity2 = m_separate != 0 ? m_values[1] : m_values[0];
}

// Returns true when the sheet may close. Only changed curves that are in use raise the question;
// edits to constants, or to a curve whose box is cleared, do not.
bool CAreaHTPropsGeneral::OnQueryCancel() {
    LabelCurve& conductivity = m_record.conductivityCurve;
    LabelCurve& source = m_record.heatSource.Curve();
    LabelCurve& heat = m_record.specificHeatCurve;
    const bool changed = (m_record.nonlinearConductivity != 0 && conductivity.IsChanged()) ||
                         (m_sourceCurve != 0 && source.IsChanged()) ||
                         (m_record.nonlinearSpecificHeat != 0 && heat.IsChanged());
    if (!changed) return true;
    if (ShowMessageBox(LoadResString(kIdsDiscardCurveChanges), MB_YESNO | MB_ICONQUESTION) !=
        kIdYes)
        return false;
    // Consent clears the marks of all three curves, so asking again during the same closing
    // returns true without a second message.
    conductivity.SetChanged(false);
    source.SetChanged(false);
    heat.SetChanged(false);
    return true;
}

// ---------------------------------------------------------------------------
// CEdgeHTPropsGeneral

CEdgeHTPropsGeneral::CEdgeHTPropsGeneral(CDataPropertySheet& sheet, HTEdgeBody& record,
                                         int /*coordinateClass*/, double /*lengthFactor*/)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_record(record),
      m_temperature(record.temperature),
      m_flux(record.heatFlux),
      m_convectionCoefficient(record.convection.Coefficient()),
      m_convectionAmbient(record.convection.Temperature()),
      m_emissivity(record.radiation.Coefficient()),
      m_radiationAmbient(record.radiation.Temperature()),
      m_goodCoefficient(record.convection.Coefficient()),
      m_goodEmissivity(record.radiation.Coefficient()) {
    // The group routes the clicks (take the data, show them again, focus
    // into the field); the boxes' own rules are SaveBoxes and LoadBoxes.
    SetCheckGroup(std::vector<int>(std::begin(kEdgeBoxes), std::end(kEdgeBoxes)), 6);
    // All six edges' fields accept formulas, so each is registered, including the two coefficients
    // whose numbers are range-checked in OnEditChanged.
    for (int id : {kTemperature, kFlux, kConvectionCoefficient, kConvectionAmbient, kEmissivity,
                   kRadiationAmbient})
        AddFormulaEdit(id);
}

bool CEdgeHTPropsGeneral::OnInitDialog() {
    m_temperature.SubclassDlgItem(kTemperature, this);
    m_flux.SubclassDlgItem(kFlux, this);
    m_convectionCoefficient.SubclassDlgItem(kConvectionCoefficient, this);
    m_convectionAmbient.SubclassDlgItem(kConvectionAmbient, this);
    m_emissivity.SubclassDlgItem(kEmissivity, this);
    m_radiationAmbient.SubclassDlgItem(kRadiationAmbient, this);
    return CLabelPropertyPage::OnInitDialog();
}

void CEdgeHTPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    if (dx->m_bSaveAndValidate)
        SaveBoxes();
    else
        LoadBoxes();
}

// Derives the boxes from kind and combination. A combined edge with the bits for heat flux and
// radiation checks boxes 1 and 3; one with no bits checks none, a state that SaveBoxes leaves
// alone until a box is clicked.
void CEdgeHTPropsGeneral::LoadBoxes() {
    bool checked[7] = {};
    for (int i = 0; i < 7; ++i)
        checked[i] = m_record.kind == kEdgeBoxKinds[i] &&
                     (kEdgeBoxBits[i] == 0 || (m_record.combination & kEdgeBoxBits[i]) != 0);
    for (int i = 0; i < 7; ++i) CheckDlgButton(kEdgeBoxes[i], checked[i] ? 1 : 0);
    // The last box enables nothing.
    for (int i = 0; i < 6; ++i) RangeAfter(kEdgeBoxes[i]).Enable(checked[i]);
}

// Works out which box was just checked by comparing the screen with the record, clears the boxes
// that cannot stand beside it, and rebuilds kind and combination. If temperature was set and
// convection is checked, temperature is dropped and the edge becomes combined with the convection
// bit alone.
void CEdgeHTPropsGeneral::SaveBoxes() {
    bool before[7] = {};
    bool now[7] = {};
    for (int i = 0; i < 7; ++i) {
        // This must remain the same test as in LoadBoxes; if the two differed, an untouched page
        // would look changed.
        before[i] = m_record.kind == kEdgeBoxKinds[i] &&
                    (kEdgeBoxBits[i] == 0 || (m_record.combination & kEdgeBoxBits[i]) != 0);
        now[i] = IsDlgButtonChecked(kEdgeBoxes[i]) != 0;
    }
    int added = -1;
    // A click checks one box at a time, so the first new one found is taken as the user's choice
    // and wins over the older ones.
    for (int i = 0; i < 7 && added < 0; ++i)
        if (now[i] && !before[i]) added = i;
    bool changed = added >= 0;
    // Clearing a box adds nothing but still counts as a change; clearing the last one leads to
    // kind none with an empty combination.
    for (int i = 0; i < 7; ++i) changed = changed || now[i] != before[i];
    // Untouched boxes leave the record as it was (a legacy edge without any
    // part in use stays what it is).
    if (!changed) return;
    if (added >= 0) {
        const bool exclusive = kEdgeBoxBits[added] == 0;
        for (int i = 0; i < 7; ++i) {
            if (i == added) continue;
            // Heat flux, convection and radiation go together; any other
            // box stands alone.
            if (exclusive || kEdgeBoxBits[i] == 0) now[i] = false;
        }
    }
    int kind = HTEdgeBody::none;
    int combination = 0;
    // A box that stands alone settles the kind before the parts are looked at; the parts make the
    // edge combined only if none was found, and otherwise their bits are dropped.
    for (int i : {0, 4, 5, 6})
        if (now[i] && kind == HTEdgeBody::none) kind = kEdgeBoxKinds[i];
    for (int i : {1, 2, 3})
        if (now[i]) combination |= kEdgeBoxBits[i];
    if (kind == HTEdgeBody::none && combination != 0) kind = HTEdgeBody::combined;
    if (kind != HTEdgeBody::combined) combination = 0;
    const bool radiationBefore = before[3];
    const bool radiationNow = (combination & HTEdgeBody::kRadiation) != 0;
    // The screen is not corrected here: boxes cleared in `now` stay checked until LoadBoxes runs
    // with the new record.
    m_record.kind = kind;
    m_record.combination = combination;
    // The radiation item marks whether it is in use.
    if (radiationBefore != radiationNow)
        m_record.radiation.SetFlags(ItemFlags::kCurvePresent, radiationNow);
}

void CEdgeHTPropsGeneral::OnEditChanged(int id) {
    switch (id) {
        case kTemperature:
            CheckFormulaEdit(m_temperature, id);
            return;
        case kFlux:
            CheckFormulaEdit(m_flux, id);
            return;
        case kConvectionAmbient:
            CheckFormulaEdit(m_convectionAmbient, id);
            return;
        case kRadiationAmbient:
            CheckFormulaEdit(m_radiationAmbient, id);
            return;
        default:
            break;
    }
    // The four fields above take any number, while the two coefficients also have a range, so only
    // they go on from here.
    const bool coefficient = id == kConvectionCoefficient;
    if (!coefficient && id != kEmissivity) return;
    CEditFormula& edit = coefficient ? m_convectionCoefficient : m_emissivity;
    DataItemSingleRW<float>& item =
        coefficient ? m_record.convection.Coefficient() : m_record.radiation.Coefficient();
    // The remembered value is a whole item rather than a bare number, because the field may have
    // held a formula when it was entered.
    const DataItemSingleRW<float>& good = coefficient ? m_goodCoefficient : m_goodEmissivity;
    CheckFormulaEdit(edit, id);
    // An error found by the general check stands as it is; the range test is only for text that
    // passed it.
    if (HasPendingError()) return;
    // A formula is checked when it is evaluated; a number here and now.
    const float value = item.PlainValue();
    // Both coefficients must not be negative, but only the emissivity has an upper limit: 1.2 is
    // refused as an emissivity and accepted for convection, while 0 and 1 pass for both.
    const bool outside = !item.HasFormula() && (value < 0.0f || (!coefficient && value > 1.0f));
    if (outside) {
        item = good;  // a refused value is not kept
        SetPendingError(id, coefficient ? kIdsConvectionRange : kIdsEmissivityRange);
    }
}

bool CEdgeHTPropsGeneral::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (lParam != 0 && HIWORD(wParam) == EN_SETFOCUS && PendingErrorControl() != id) {
        // What the field holds as the user enters it is what a refused
        // value gives way to.
        if (id == kConvectionCoefficient) m_goodCoefficient = m_record.convection.Coefficient();
        if (id == kEmissivity) m_goodEmissivity = m_record.radiation.Coefficient();
    }
    return CLabelPropertyPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Sheets

bool CAreaHTProps::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Returning true swallows the command, so the sheet stays open when the user keeps the
    // changes. The Escape key arrives here too, as IDCANCEL with a zero high word, which equals
    // BN_CLICKED. The page is asked only once its window exists.
    if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED && Page().m_hWnd != nullptr &&
        !Page().OnQueryCancel())
        return true;
    return CLabelPropsSheet::OnCommand(wParam, lParam);
}

// Closing by the title bar does not pass through the Cancel button, so the same question is asked
// here.
void CAreaHTProps::OnClose() {
    if (Page().m_hWnd != nullptr && !Page().OnQueryCancel()) return;
    CLabelPropsSheet::OnClose();
}

// ---------------------------------------------------------------------------
// Registration

namespace {}  // namespace

void RegisterHeatLabelSheets() {
    // Both problem kinds share the same three sheets, so a change to one of these pages shows in
    // both.
    for (int kind : {2, 3}) {
        RegisterLabelSheet(kind, CDataDoc::kAreaList,
                           MakeLabelSheetRunner<HTAreaBody>([](const HTAreaBody& record,
                                                               const DataEditor::Item& label,
                                                               const ProblemSummary& summary) {
                               return std::make_unique<CAreaHTProps>(record, label,
                                                                     summary.coordinateClass);
                           }));
        RegisterLabelSheet(kind, CDataDoc::kEdgeList,
                           MakeLabelSheetRunner<HTEdgeBody>([](const HTEdgeBody& record,
                                                               const DataEditor::Item& label,
                                                               const ProblemSummary& summary) {
                               // The length unit is turned into a factor here for the sheet's
                               // constructor, but the edge page ignores both it and the coordinate
                               // class.
                               return std::make_unique<CEdgeHTProps>(
                                   record, label, summary.coordinateClass,
                                   ModelSpace::LengthUnitFactor(summary.lengthUnit));
                           }));
        RegisterLabelSheet(
            kind, CDataDoc::kVertexList,
            MakeLabelSheetRunner<NodeBody>([](const NodeBody& record, const DataEditor::Item& label,
                                              const ProblemSummary& summary) {
                return std::make_unique<CNodeHTProps>(record, label, summary.coordinateClass);
            }));
    }
}
