/*
 * Runs the beam's property sheet: number edits with a choice of unit, the pages for the particle,
 * the emitter and the picked motion, and the sheet's buttons. The two input pages keep working
 * values in members; Load fills them from the beam, typing changes them, and Save writes them back
 * when the page is left, on OK, or before a click moves the emitter. OK then checks the emitter's
 * place and has the mode trace. A refused entry becomes the page's pending error, and while it
 * stands Load and Save leave both page and beam alone. Texts set by the program are shown under
 * m_showing, so that their change notices are not taken for typing.
 */
#include "post/views/beam_property_sheet.h"

#include <climits>
#include <cmath>
#include <stdexcept>

#include "base/math_constants.h"
#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "post/particle_beam.h"
#include "post/show_doc.h"
#include "post/views/beam_mode.h"

namespace ShowSpace {

namespace P = Particle;

namespace {

// The invalid-number message of the number edits.
constexpr unsigned kIdsNotANumber = 32775;

// Fills a drop-down list with the lines of a resource string and selects
// `selected`.
void FillList(CWnd* page, int id, unsigned lines, int selected) {
    CWnd* box = page->GetDlgItem(id);
    if (box == nullptr) return;
    box->SendMessage(CB_RESETCONTENT);
    const std::string text = LoadResString(lines);
    // Lines are added up to the first empty one. Their order in the resource matters, because the
    // list index is what the Factor functions and the preset switch use.
    for (int i = 0;; ++i) {
        const std::string line = GetTextLine(text, i);
        if (line.empty()) break;
        box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(selected));
}

int ListSelection(CWnd* page, int id) {
    CWnd* box = page->GetDlgItem(id);
    // CB_GETCURSEL also answers -1 when nothing is selected, so callers need one test for a
    // missing control and an empty choice.
    return box != nullptr ? static_cast<int>(box->SendMessage(CB_GETCURSEL)) : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Unit edits

CUnitEdit::CUnitEdit() : CEditDouble(&m_shown, 6) {}

// Shows an SI value in the current unit and forgets the last refusal: a speed of 5000 in unit 1,
// with factor 1000, appears as 5.
void CUnitEdit::SetValue(double si) {
    m_error = 0;
    CEditDouble::SetValue(si / Factor(m_unit));
}

// Reads the edit back in SI. `si` is written only when the result is 0, so a refusal leaves the
// caller's value alone; the code is also kept in m_error for Message. Code 1 is a text that is no
// usable number, and higher codes come from Check.
int CUnitEdit::GetValue(double& si) {
    if (IsInvalid()) return m_error = 1;
    const double value = m_shown * Factor(m_unit);
    // A number can be readable as typed and still overflow once multiplied by the factor; it is
    // refused like an unreadable one.
    if (!std::isfinite(value)) return m_error = 1;
    m_error = Check(value);
    if (m_error == 0) si = value;
    return m_error;
}

// An edit without a rule of its own takes any finite value.
int CUnitEdit::Check(double) const { return 0; }

unsigned CUnitEdit::MessageId(int) const { return kIdsNotANumber; }

std::string CUnitEdit::Message() const {
    // Code 1 has the message common to all edits; from 2 on, the derived edit chooses its own.
    return LoadResString(m_error <= 1 ? kIdsNotANumber : MessageId(m_error));
}

// Unit 0 is the electron's charge with its sign, so an electron shows as 1 there and a proton as
// -1. In unit 1 the signs are the other way round.
double CChargeEdit::Factor(int unit) const {
    switch (unit) {
        case 0:
            return -P::kElementaryCharge;
        case 1:
            return P::kElementaryCharge;
        default:
            return 1.0;
    }
}

// The first three units are particle masses, so a proton shows as 1 in unit 1; any other index
// means kilograms.
double CMassEdit::Factor(int unit) const {
    switch (unit) {
        case 0:
            return P::kElectronMass;
        case 1:
            return P::kProtonMass;
        case 2:
            return P::kNeutronMass;
        default:
            return 1.0;
    }
}

// Zero is refused too, unlike for the energy, where 0 stands for a particle at rest.
int CMassEdit::Check(double si) const { return si > 0.0 ? 0 : 2; }
unsigned CMassEdit::MessageId(int) const { return BeamText::kMassNotPositive; }

// Electronvolts, then thousands and millions of them, then joules: 2 in unit 1 is 2 * 1e3 *
// 1.602e-19, about 3.2e-16 J.
double CEnergyEdit::Factor(int unit) const {
    switch (unit) {
        case 0:
            return P::kElementaryCharge;
        case 1:
            return 1e3 * P::kElementaryCharge;
        case 2:
            return 1e6 * P::kElementaryCharge;
        default:
            return 1.0;
    }
}

int CEnergyEdit::Check(double si) const { return si >= 0.0 ? 0 : 2; }
unsigned CEnergyEdit::MessageId(int) const { return BeamText::kEnergyNegative; }

// Unit 0 falls to the default, metres per second; unit 2 expresses the speed as a fraction of the
// speed of light.
double CSpeedEdit::Factor(int unit) const {
    switch (unit) {
        case 1:
            return 1e3;
        case 2:
            return P::kSpeedOfLight;
        default:
            return 1.0;
    }
}

int CSpeedEdit::Check(double si) const {
    if (si < 0.0) return 2;
    return si < P::kSpeedOfLight ? 0 : 3;
}

unsigned CSpeedEdit::MessageId(int code) const {
    return code == 3 ? BeamText::kSpeedOfLight : BeamText::kSpeedNegative;
}

// ---------------------------------------------------------------------------
// Pages

CBeamPage::CBeamPage(UINT templateId, CBeamPropertySheet& sheet)
    : CCVPropertyPage(templateId), m_sheet(sheet) {}

CPointSourceBeam& CBeamPage::Beam() const { return m_sheet.GetBeam(); }

// Built from the document at each call, so a page follows a change of unit or coordinates mode
// without storing either.
CoordinateContext CBeamPage::Coordinates() const {
    const ShowDoc& doc = Beam().GetDocument();
    CoordinateContext c;
    c.symmetry = doc.IsAxisymmetric() ? 1 : 0;
    c.polar = doc.GetCoordinatesMode() == 1;
    c.unit = doc.GetLengthUnit();
    return c;
}

double CBeamPage::UnitsPerMetre() const { return Beam().GetDocument().GetUnitsPerMetre(); }

// A page holds one error at a time, so a new refusal replaces the one before it.
void CBeamPage::SetError(int id, const std::string& text) {
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = text;
    m_validation.warned = 0;
}

// An error that belongs to another control stays, so mending one edit does not release a page that
// is refused for a different one.
void CBeamPage::ClearError(int id) {
    if (m_validation.invalidControl == id) m_validation = CCVValidationState{};
}

// Leaving a page commits its values to the beam without tracing; a failed save keeps the page
// active.
bool CBeamPage::OnKillActive() {
    if (!CCVPropertyPage::OnKillActive()) return false;
    return Save();
}

// --- The particle ---

CPageParticleProperties::CPageParticleProperties(CBeamPropertySheet& sheet)
    : CBeamPage(kTemplateId, sheet) {}

CUnitEdit* CPageParticleProperties::EditOf(int id) {
    switch (id) {
        case kChargeId:
            return &m_charge;
        case kMassId:
            return &m_mass;
        case kEnergyId:
            return &m_energy;
        case kSpeedId:
            return &m_speed;
        default:
            return nullptr;
    }
}

bool CPageParticleProperties::OnInitDialog() {
    m_charge.SubclassDlgItem(kChargeId, this);
    m_mass.SubclassDlgItem(kMassId, this);
    m_energy.SubclassDlgItem(kEnergyId, this);
    m_speed.SubclassDlgItem(kSpeedId, this);
    const bool result = CBeamPage::OnInitDialog();
    // The presets open at the first whatever the beam holds.
    FillList(this, kPresetId, BeamText::kPresets, 0);
    // Each unit list opens at its edit's current unit, so the selection agrees with the factor
    // used to show the value.
    FillList(this, kChargeUnitId, BeamText::kChargeUnits, m_charge.GetUnit());
    FillList(this, kMassUnitId, BeamText::kMassUnits, m_mass.GetUnit());
    FillList(this, kEnergyUnitId, BeamText::kEnergyUnits, m_energy.GetUnit());
    FillList(this, kSpeedUnitId, BeamText::kSpeedUnits, m_speed.GetUnit());
    Load();
    return result;
}

// Setting the text sends EN_CHANGE, which OnCommand ignores while m_showing is set. The edit then
// holds an accepted value, so an error recorded for it is dropped.
void CPageParticleProperties::Show(CUnitEdit& edit, double si) {
    m_showing = true;
    edit.SetValue(si);
    m_showing = false;
    ClearError(edit.GetDlgCtrlID());
}

void CPageParticleProperties::Load() {
    // A value the page refused stays for the user to mend.
    if (HasPendingError()) return;
    const CPointSourceBeam& beam = Beam();
    m_q = beam.GetCharge();
    m_m = beam.GetMass();
    m_e = beam.GetEnergy();
    m_v = beam.GetSpeed();
    if (m_hWnd == nullptr) return;
    Show(m_charge, m_q);
    Show(m_mass, m_m);
    Show(m_energy, m_e);
    Show(m_speed, m_v);
}

bool CPageParticleProperties::Save() {
    if (HasPendingError()) return false;
    try {
        // The four values go in together, with energy and speed already matched by OnEdited or
        // OnPresetChosen. A combination the beam refuses by exception is reported as false.
        Beam().SetParticle(m_q, m_m, m_e, m_v);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

// Takes a typed value into the members and recomputes what depends on it, so that energy and speed
// describe the same motion for the current mass. The beam itself is not touched until Save.
void CPageParticleProperties::OnEdited(int id) {
    CUnitEdit* edit = EditOf(id);
    if (edit == nullptr) return;
    double si = 0.0;
    if (edit->GetValue(si) != 0) {
        // Both refusals of the speed are one error of the page.
        SetError(id, edit->Message());
        return;
    }
    ClearError(id);
    switch (id) {
        case kChargeId:
            m_q = si;
            break;
        case kMassId:
        case kEnergyId:
            (id == kMassId ? m_m : m_e) = si;
            // A new mass keeps the energy and changes the speed, the same choice the presets make.
            m_v = SpeedFromEnergy(m_e, m_m);
            Show(m_speed, m_v);
            break;
        case kSpeedId:
            m_v = si;
            m_e = EnergyFromSpeed(m_v, m_m);
            // The recomputed energy replaces whatever the edit showed, and with it a refused entry
            // still pending there.
            Show(m_energy, m_e);
            break;
        default:
            break;
    }
}

void CPageParticleProperties::OnUnitChosen(int comboId) {
    CUnitEdit* edit = comboId == kChargeUnitId   ? static_cast<CUnitEdit*>(&m_charge)
                      : comboId == kMassUnitId   ? static_cast<CUnitEdit*>(&m_mass)
                      : comboId == kEnergyUnitId ? static_cast<CUnitEdit*>(&m_energy)
                      : comboId == kSpeedUnitId  ? static_cast<CUnitEdit*>(&m_speed)
                                                 : nullptr;
    const int unit = ListSelection(this, comboId);
    // Choosing the unit already in use does nothing, so the text stays as typed.
    if (edit == nullptr || unit < 0 || unit == edit->GetUnit()) return;
    double si = 0.0;
    // The value is read in the old unit before the switch and shown in the new one: a speed of 5
    // in unit 1 becomes 5000 in unit 0. The physical value, and so the members, stay the same.
    const bool taken = edit->GetValue(si) == 0;
    edit->SetUnit(unit);
    // A refused text stays as typed, to be read in the new unit.
    if (taken) Show(*edit, si);
}

void CPageParticleProperties::OnPresetChosen() {
    switch (ListSelection(this, kPresetId)) {
        case 0:
            m_q = -P::kElementaryCharge;
            m_m = P::kElectronMass;
            break;
        case 1:
            m_q = P::kElementaryCharge;
            m_m = P::kProtonMass;
            break;
        case 2:
            m_q = 2.0 * P::kElementaryCharge;
            m_m = P::kAlphaMass;
            break;
        default:
            // No selection, or a line beyond the three presets, leaves the particle as it is.
            return;
    }
    // The energy stays; the speed follows the new mass.
    m_v = SpeedFromEnergy(m_e, m_m);
    // The energy edit is not rewritten, so a refused entry there stays pending; the speed is
    // worked out from the last accepted energy.
    Show(m_charge, m_q);
    Show(m_mass, m_m);
    Show(m_speed, m_v);
}

bool CPageParticleProperties::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // A control's notice carries its window in lParam; menu and accelerator commands have 0 there
    // and go on to the base class.
    if (lParam != 0) {
        if (code == EN_CHANGE && EditOf(id) != nullptr) {
            // Only the user's typing (texts the program shows are not read).
            if (!m_showing && GetFocus() == EditOf(id)) OnEdited(id);
            return true;
        }
        const bool list = id == kPresetId || id == kChargeUnitId || id == kMassUnitId ||
                          id == kEnergyUnitId || id == kSpeedUnitId;
        if (list && code == CBN_SETFOCUS) {
            // A refused entry is reported as soon as a list gets the focus, before a choice in it
            // can recompute the edits.
            if (HasPendingError()) ReportInvalid();
            return true;
        }
        if (list && code == CBN_SELCHANGE) {
            if (id == kPresetId)
                OnPresetChosen();
            else
                OnUnitChosen(id);
            return true;
        }
    }
    return CBeamPage::OnCommand(wParam, lParam);
}

// --- The emitter ---

CPageEmitterProperties::CPageEmitterProperties(CBeamPropertySheet& sheet)
    : CBeamPage(kTemplateId, sheet) {}

// Null for an id that is not one of the page's edits, which OnCommand uses to tell its own notices
// from others.
CEditDouble* CPageEmitterProperties::EditOf(int id) {
    switch (id) {
        case kFirstId:
            return &m_editFirst;
        case kSecondId:
            return &m_editSecond;
        case kStartAngleId:
            return &m_editStart;
        case kEndAngleId:
            return &m_editEnd;
        case kElevationId:
            return &m_editElevation;
        case kCountId:
            return &m_editCount;
        case kCrossingsId:
            return &m_editCrossings;
        default:
            return nullptr;
    }
}

bool CPageEmitterProperties::OnInitDialog() {
    for (int id :
         {kFirstId, kSecondId, kStartAngleId, kEndAngleId, kElevationId, kCountId, kCrossingsId})
        EditOf(id)->SubclassDlgItem(id, this);
    // Axis names before the formatted controls are made (polar names are
    // Greek letters in markup).
    const CoordinateContext c = Coordinates();
    GetEngine().SetResourceLineText(kFirstCaptionId, 0, c);
    GetEngine().SetResourceLineText(kSecondCaptionId, 0, c);
    const bool result = CBeamPage::OnInitDialog();
    SetCoordinateUnitLabels(this, kFirstUnitId, kSecondUnitId, c.unit, c.polar);
    Load();
    return result;
}

void CPageEmitterProperties::RefreshLabels() {
    if (m_hWnd == nullptr) return;
    const CoordinateContext c = Coordinates();
    GetEngine().SetResourceLineText(kFirstCaptionId, 0, c);
    GetEngine().SetResourceLineText(kSecondCaptionId, 0, c);
    // The captions have just received new texts, so the formatted controls are set up again for
    // them.
    m_fmtPools.SubclassFormattedControls(this);
    SetCoordinateUnitLabels(this, kFirstUnitId, kSecondUnitId, c.unit, c.polar);
}

void CPageEmitterProperties::Load() {
    if (HasPendingError()) return;
    const CPointSourceBeam& beam = Beam();
    const double f = UnitsPerMetre();
    const double x = beam.GetEmitterX(), y = beam.GetEmitterY();
    if (Coordinates().polar) {
        // Distance and angle, the angle brought into 0 to 360 degrees. An emitter at (0, -0.02) m
        // with 1000 units per metre gives 20, and -90 turned into 270.
        m_first = std::hypot(x, y) * f;
        double angle = std::atan2(y, x) * 57.29577951308232;
        if (angle < 0.0) angle += 360.0;
        m_second = angle;
    } else {
        m_first = x * f;
        m_second = y * f;
    }
    m_start = beam.GetStartAngle() * 180.0 / kPi;
    m_end = beam.GetEndAngle() * 180.0 / kPi;
    m_elevation = beam.GetElevation() * 180.0 / kPi;
    m_count = beam.GetTrajectoryCount();
    m_crossings = beam.GetMaxCrossings();
    if (m_hWnd == nullptr) return;
    // UpdateText writes the members into the edits; without the flag the notice from the focused
    // edit would run OnEdited as if the user had typed.
    m_showing = true;
    for (int id :
         {kFirstId, kSecondId, kStartAngleId, kEndAngleId, kElevationId, kCountId, kCrossingsId})
        EditOf(id)->UpdateText();
    m_showing = false;
}

bool CPageEmitterProperties::Save() {
    if (HasPendingError()) return false;
    CPointSourceBeam& beam = Beam();
    const double f = UnitsPerMetre();
    double x = m_first / f, y = m_second / f;
    if (Coordinates().polar) {
        // The sign of a typed radius is dropped, so -20 means the same as 20. With 1000 units per
        // metre, 20 at 90 degrees gives x near 0 and y = 0.02.
        const double r = std::fabs(m_first) / f;
        x = std::cos(m_second * kPi / 180.0) * r;
        y = std::sin(m_second * kPi / 180.0) * r;
    }
    try {
        beam.SetFan(m_start * kPi / 180.0, m_end * kPi / 180.0, m_elevation * kPi / 180.0);
        // The count and the limit are edited as floating-point numbers and lose their fraction
        // here, so 3.7 becomes 3. OnEdited judges the truncated value too, so both agree on what
        // is in range.
        beam.SetTrajectoryCount(static_cast<int>(m_count));
        beam.SetMaxCrossings(static_cast<int>(m_crossings));
    } catch (const std::invalid_argument&) {
        return false;
    }
    // Set after the calls that can throw, so a refused fan, count or limit leaves the emitter
    // where it was.
    beam.SetEmitter(x, y);
    return true;
}

// The edits are bound to the members, so the typed number is already in place; what remains is to
// judge it and to set or clear the page's error.
void CPageEmitterProperties::OnEdited(int id) {
    CEditDouble* edit = EditOf(id);
    if (edit == nullptr) return;
    if (edit->IsInvalid()) {
        SetError(id, LoadResString(kIdsNotANumber));
        return;
    }
    if (id == kCountId) {
        // Judged after truncation: 0.5 becomes 0 and is replaced by 1, while a count above the
        // maximum is refused and left for the user to mend.
        const double n = std::trunc(m_count);
        if (n <= 0.0) {
            // A fan has at least one trajectory: the edit shows 1 at once.
            m_showing = true;
            m_editCount.SetValue(1.0);
            m_showing = false;
        } else if (n > CPointSourceBeam::kMaxTrajectories) {
            SetError(id, LoadResString(BeamText::kTrajectoryCount));
            return;
        }
    }
    if (id == kCrossingsId) {
        // A limit of 0 would never be reached.
        const double n = std::trunc(m_crossings);
        // Written as a negation so that a NaN is refused too. The upper bound keeps the cast to
        // int in Save within range. Unlike the count, a value such as 0.9 is not replaced but
        // reported.
        if (!(n >= 1.0) || n > INT_MAX) {
            SetError(id, LoadResString(BeamText::kCrossingLimit));
            return;
        }
    }
    ClearError(id);
}

bool CPageEmitterProperties::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (lParam != 0 && HIWORD(wParam) == EN_CHANGE && EditOf(id) != nullptr) {
        // A notice is taken either way, but read only when it comes from typing in the edit that
        // has the focus.
        if (!m_showing && GetFocus() == EditOf(id)) OnEdited(id);
        return true;
    }
    return CBeamPage::OnCommand(wParam, lParam);
}

// --- The kinematic values ---

CPageKinematicValues::CPageKinematicValues(CBeamPropertySheet& sheet)
    : CBeamPage(kTemplateId, sheet) {}

void CPageKinematicValues::SetCaptions() {
    CoordinateContext c = Coordinates();
    // The components are those of the motion (Cartesian, or axial, radial
    // and azimuthal), whatever the picture's coordinates mode.
    c.polar = false;
    // The path length caption's control has the same number as its string, hence the cast in the
    // last entry.
    const struct {
        int control;
        unsigned text;
    } captions[] = {{kPositionCaptionId, BeamText::kPositionCaption},
                    {kVelocityCaptionId, BeamText::kVelocityCaption},
                    {kAccelerationCaptionId, BeamText::kAccelerationCaption},
                    {static_cast<int>(BeamText::kPathLengthCaption), BeamText::kPathLengthCaption}};
    for (const auto& caption : captions) {
        const std::string lines = LoadResString(caption.text);
        std::string line = GetTextLine(lines, c.symmetry != 0 ? 1 : 0);
        if (line.empty()) line = GetTextLine(lines, 0);
        SetDlgItemText(caption.control, SubstituteAxisNames(line, c.symmetry, false, c.unit));
    }
}

bool CPageKinematicValues::OnInitDialog() {
    // The captions must be in place before the base call, which makes the formatted controls.
    SetCaptions();
    const bool result = CBeamPage::OnInitDialog();
    Load();
    return result;
}

void CPageKinematicValues::RefreshLabels() {
    if (m_hWnd == nullptr) return;
    SetCaptions();
    m_fmtPools.SubclassFormattedControls(this);
}

// Shows the motion at the picked point. With nothing picked, every value field is emptied, so the
// numbers of an earlier pick do not linger after a new trace.
void CPageKinematicValues::Load() {
    if (m_hWnd == nullptr) return;
    const CPointSourceBeam& beam = Beam();
    const PickedValues p = beam.GetPickedValues();
    const bool picked = beam.HasPick() && p.trajectory >= 0;
    const double f = UnitsPerMetre();
    const bool axisymmetric = beam.IsAxisymmetric();
    // The value passed in is ignored without a pick, so the calls below need no test of their own.
    const auto show = [&](int id, double value) {
        SetDlgItemText(id, picked ? NumberToFixedText(value, -14, 6) : std::string());
    };
    if (picked)
        SetDlgItemText(kLaunchAngleId, NumberToFixedText(p.launchAngle * 180.0 / kPi, -14, 3));
    else
        SetDlgItemText(kLaunchAngleId, "");
    show(kTotalTimeId, p.totalTime);
    show(kTimeId, p.timeToPoint);
    show(kTotalLengthId, p.totalLength * f);
    show(kLengthId, p.lengthToPoint * f);
    for (int i = 0; i < 3; ++i) {
        // Lengths in the display unit; the azimuth angle of an
        // axisymmetric problem and its rates as they are.
        const bool length = !(axisymmetric && i == 2);
        // With 1000 units per metre, an axisymmetric position of (0.01, 0.02, 1.5) shows as 10, 20
        // and 1.5. Velocity and acceleration are not scaled to the display unit.
        show(kPositionIds[i], p.position[i] * (length ? f : 1.0));
        show(kVelocityIds[i], p.velocity[i]);
        show(kAccelerationIds[i], p.acceleration[i]);
    }
}

// ---------------------------------------------------------------------------
// The sheet

CBeamPropertySheet::CBeamPropertySheet(CPointSourceBeam& beam, CBeamMode& mode)
    : CCVPropertySheet(BeamText::kCaption),
      m_beam(beam),
      m_mode(mode),
      m_particle(*this),
      m_emitter(*this),
      m_kinematics(*this) {
    AddPage(&m_particle);
    AddPage(&m_emitter);
    AddPage(&m_kinematics);
}

CBeamPropertySheet::~CBeamPropertySheet() {
    // The pages are members and are destroyed after this body, so they still exist while the
    // window goes down.
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CBeamPropertySheet::CreateSheet(CWnd* parent) {
    if (!Create(parent)) return false;
    HideApplyButton();
    // OK traces and keeps the sheet open: it reads as Apply.
    if (CWnd* apply = GetDlgItem(ID_APPLY_NOW))
        if (CWnd* ok = GetDlgItem(IDOK)) ok->SetWindowText(apply->GetWindowText());
    return true;
}

// True means that a refused entry was found and reported, and that the caller should stop before
// saving or moving anything.
bool CBeamPropertySheet::ReportPendingError() {
    auto* page = dynamic_cast<CBeamPage*>(GetActivePage());
    if (page == nullptr || !page->HasPendingError()) return false;
    page->GetValidation().warned = 0;
    page->ReportInvalid();
    return true;
}

// Saving the active page is enough, because the others wrote their values in OnKillActive when
// they were left. A missing page counts as saved.
bool CBeamPropertySheet::SaveActivePage() {
    auto* page = dynamic_cast<CBeamPage*>(GetActivePage());
    return page == nullptr || page->Save();
}

bool CBeamPropertySheet::Apply() {
    if (ReportPendingError()) return false;
    // Remembered before the save, which may overwrite the position. On a refusal only the position
    // goes back; the particle and fan values already saved stay in the beam.
    const double x = m_beam.GetEmitterX(), y = m_beam.GetEmitterY();
    if (!SaveActivePage()) return false;
    const EmitterLocation where = m_beam.LocateEmitter(m_beam.GetEmitterX(), m_beam.GetEmitterY());
    if (!where.Traceable()) {
        // The beam keeps the emitter it had; the page keeps what was typed.
        m_beam.SetEmitter(x, y);
        ShowMessageBox(LoadResString(BeamText::kEmitterRefused), MB_OK | MB_ICONEXCLAMATION);
        if (GetActivePage() == &m_emitter && m_emitter.m_hWnd != nullptr)
            if (CWnd* first = m_emitter.GetDlgItem(CPageEmitterProperties::kFirstId))
                first->SetFocus();
        return false;
    }
    // Reached only with a saved page and a traceable emitter. The trace also refreshes the
    // kinematic page if it is the active one.
    m_mode.Trace();
    return true;
}

// A page that has not been opened has no window yet and is skipped; it loads itself in
// OnInitDialog.
void CBeamPropertySheet::ReloadPages() {
    for (CBeamPage* page :
         {static_cast<CBeamPage*>(&m_particle), static_cast<CBeamPage*>(&m_emitter),
          static_cast<CBeamPage*>(&m_kinematics)})
        if (page->m_hWnd != nullptr) page->Load();
}

void CBeamPropertySheet::RefreshCoordinates() {
    // The labels change along with the numbers that ReloadPages converts, so that a value is not
    // left beside the name or unit of the old mode.
    m_emitter.RefreshLabels();
    m_kinematics.RefreshLabels();
    ReloadPages();
}

void CBeamPropertySheet::RefreshKinematics() {
    // This runs on mouse moves that pick a point, so the work is limited to the page on view.
    if (GetActivePage() == &m_kinematics) m_kinematics.Load();
}

bool CBeamPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    // An accelerator has 1 in the high word but lParam 0, so the second test lets it through as
    // well.
    if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
        switch (LOWORD(wParam)) {
            case IDOK:
            case ID_APPLY_NOW:
                Apply();
                return true;
            case IDCANCEL:
                // Leaving the mode hides the sheet and keeps it, so the next Enter can reload and
                // show the same window.
                m_mode.Leave();
                return true;
            default:
                break;
        }
    }
    return CCVPropertySheet::OnCommand(wParam, lParam);
}

// The base class's closing is not called: the close box acts like Cancel, and the window survives
// until the view or the sheet object goes.
void CBeamPropertySheet::OnClose() { m_mode.Leave(); }

}  // namespace ShowSpace
