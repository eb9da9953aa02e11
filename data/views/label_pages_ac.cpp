/*
 * Edits the properties of AC magnetic and AC conduction labels and registers the sheets that do
 * so. A page works on the sheet's copy of a record: formula edits write straight into it, while
 * the block pages hold permeabilities or permittivities as shown numbers and turn them back into
 * stored quantities in Finish. Loading through DoDataExchange fills the controls and sets captions
 * and enabling; its saving direction compares old and new settings and acts on the differences.
 * Typing arrives in OnEditChanged, which raises or clears the pending error and, on the block
 * pages, updates the controls that depend on the value.
 */
#include "data/views/label_pages_ac.h"

#include <memory>

#include "data/data_doc.h"
#include "data/label_kinds.h"
#include "model/model_doc.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

namespace {

using namespace AcPageIds;

// Dialog codes of a push button, default or not. The ranges below that name no last control pass
// these codes, so that they end at the page's help button.
constexpr LRESULT kPushButtonCodes = DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON;

// The caption line of a block page: frame + 2 x coordinate class.
int CaptionLine(int frame, int coordinateClass) {
    return (frame != 0 ? 1 : 0) + 2 * (coordinateClass == 1 ? 1 : 0);
}

// The line of the source captions 31302/31303: which quantity the source
// amplitude is, from conducting (s), total current (t) and the class.
int SourceCaptionLine(bool conducting, bool totalCurrent, int coordinateClass) {
    if (!conducting) return totalCurrent ? 0 : 1;
    if (totalCurrent) return 2;
    return coordinateClass == 1 ? 4 : 3;
}

// A permeability shown for a stored reluctivity; 0 stays 0 (no material),
// a 0 beside a material shows as infinite.
float ShownPermeability(float reluctivity, bool anyMaterial) {
    // Zero in both directions means no material and must not be divided. With 795.8 stored for x
    // and 0 for y, x shows about 1000 and y comes out infinite, since dividing by a floating-point
    // zero yields infinity.
    if (!anyMaterial) return 0.0f;
    return static_cast<float>(1.0 / static_cast<double>(reluctivity) / static_cast<double>(kAcMu0));
}

// The reluctivity of a shown permeability; 0 stays 0.
float Reluctivity(float shown, bool relative) {
    // Undoes ShownPermeability. A relative 1000 becomes about 0.0012566 H/m and then 795.8, and an
    // infinite value goes back to 0. A shown 0 is caught first because its inverse would be
    // infinite.
    if (shown == 0.0f) return 0.0f;
    const double absolute =
        relative ? static_cast<double>(shown) * static_cast<double>(kAcMu0) : shown;
    return static_cast<float>(1.0 / absolute);
}

}  // namespace

// ---------------------------------------------------------------------------
// CAreaHEPropsGeneral

CAreaHEPropsGeneral::CAreaHEPropsGeneral(CDataPropertySheet& sheet, HEAreaBody& record,
                                         int coordinateClass, bool circuit)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_record(record),
      m_class(coordinateClass),
      m_circuit(circuit),
      m_conductivity(&record.conductivity),
      m_amplitude(record.source.Amplitude()),
      m_phase(record.source.Phase()) {
    StartOnFirstValue();
    const bool material = record.reluctivityX != 0.0f || record.reluctivityY != 0.0f;
    m_pair.Load({record.reluctivityX, record.reluctivityY},
                {ShownPermeability(record.reluctivityX, material),
                 ShownPermeability(record.reluctivityY, material)});
    // Vacuum rather than 0, which would leave the block out.
    if (sheet.IsNewLabel() && record.reluctivityX == 0.0f) m_pair.SetBoth(1.0f);
    // Taken from the shown numbers and after SetBoth, so a new label opens linked, while 1000
    // beside an infinite second value opens as separate.
    m_separate = m_pair.Shown(0) != m_pair.Shown(1) ? 1 : 0;
    m_values.Init(kValueX, kValueY, m_pair.ShownData(), 1);
}

bool CAreaHEPropsGeneral::OnInitDialog() {
    m_values.Subclass(this);
    m_conductivity.SubclassDlgItem(kConductivity, this);
    m_amplitude.SubclassDlgItem(kSourceAmplitude, this);
    m_phase.SubclassDlgItem(kSourcePhase, this);
    const bool result = CLabelPropertyPage::OnInitDialog();
    UpdateSource(false);
    return result;
}

void CAreaHEPropsGeneral::ShowCaptions() {
    const int line = CaptionLine(m_record.frame, m_class);
    SetItemTextLine(kMuCaptionX, line, m_class, m_record.frame != 0);
    SetItemTextLine(kMuCaptionY, line, m_class, m_record.frame != 0);
    SetItemTextLine(kPermeabilityTitle, m_unit == 1 ? 1 : 0, m_class, false);
}

// Switches the whole rest of the page, whatever the conductivity or a circuit says. A caller that
// enables must run UpdateSource afterwards, which disables again what those rule out.
void CAreaHEPropsGeneral::EnableMaterial(bool enable) {
    CControlRange{GetDlgItem(kValueY), kPushButtonCodes, nullptr}.Enable(enable);
}

// Works from the record and the first shown permeability, so both must already hold the new values
// when it is called.
void CAreaHEPropsGeneral::UpdateSource(bool fromChange) {
    if (m_hWnd == nullptr) return;
    const bool conducting = m_record.conductivity != 0.0f;
    const bool total = m_record.totalCurrent != 0;
    SetItemTextLine(kSourceKind, conducting ? (m_class == 1 ? 2 : 1) : 0, m_class, false);
    const int k = SourceCaptionLine(conducting, total, m_class);
    SetItemTextLine(kSourceCaption, k, m_class, false);
    SetItemTextLine(kPhaseCaption, k, m_class, false);
    // With no material everything after the permeabilities stays disabled.
    if (m_pair.Shown(0) != 0.0f) {
        if (m_circuit)
            CControlRange{GetDlgItem(kSourceGroup), 0, GetDlgItem(kSourceEnd)}.Enable(!conducting);
        // The choice between parallel and series applies to a total current or to a conducting
        // block; a plain current density leaves both buttons disabled.
        for (int id : {kSerial, kInSeries})
            if (CWnd* button = GetDlgItem(id)) button->EnableWindow(total || conducting);
    }
    // A plain density allows no series connection, so the flag falls back to the group's first
    // button. The two buttons are set by hand because the record changes here outside their
    // DDX_Radio. A loading call passes false and skips this, which keeps the stored flag of a
    // label that is merely opened.
    if (fromChange && !total && !conducting && m_record.serial != 0) {
        m_record.serial = 0;
        CheckDlgButton(kSerial, 1);
        CheckDlgButton(kInSeries, 0);
    }
    for (int id : {kSourceAmplitude, kSourcePhase, kSourceKind, kTotalCurrent})
        if (CWnd* control = GetDlgItem(id)) control->SetToolTip(GetToolTipText(id));
}

// The four source ids are answered here in full, with an empty string while no circuit governs
// them, and do not fall through to the base class.
std::string CAreaHEPropsGeneral::GetToolTipText(int id) {
    if (id == kSourceAmplitude || id == kSourcePhase || id == kSourceKind || id == kTotalCurrent)
        return m_circuit && m_record.conductivity != 0.0f ? LoadResString(kIdsCircuitSourceTip)
                                                          : std::string();
    return CLabelPropertyPage::GetToolTipText(id);
}

void CAreaHEPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    // The old settings serve two ends: DDX_Radio gives -1 when no button of a group is checked,
    // which must not stay in the record, and the saving half acts only on what differs from them.
    const int oldFrame = m_record.frame;
    const int oldUnit = m_unit;
    const int oldSeparate = m_separate;
    const int oldTotal = m_record.totalCurrent;
    const int oldSerial = m_record.serial;
    DDX_Radio(dx, kFrame, m_record.frame);
    if (m_record.frame < 0) m_record.frame = oldFrame;
    DDX_Check(dx, kSeparate, m_separate);
    DDX_Radio(dx, kUnit, m_unit);
    if (m_unit < 0) m_unit = oldUnit;
    DDX_Radio(dx, kSourceKind, m_record.totalCurrent);
    if (m_record.totalCurrent < 0) m_record.totalCurrent = oldTotal;
    DDX_Radio(dx, kSerial, m_record.serial);
    if (m_record.serial < 0) m_record.serial = oldSerial;
    if (!dx->m_bSaveAndValidate) {
        m_values.SetSync(m_separate == 0);
        m_values.Refresh();
        ShowCaptions();
        EnableMaterial(m_pair.Shown(0) != 0.0f);
        UpdateSource(false);
        return;
    }
    if (m_record.frame != oldFrame || m_unit != oldUnit) ShowCaptions();
    if (m_separate != oldSeparate) {
        // Linking copies the first value into the second.
        m_values.SetSync(m_separate == 0);
        if (m_separate == 0) m_pair.Link();
    }
    // A change of unit keeps the material: going to H/m multiplies a shown 1000 by the vacuum
    // permeability to about 0.0012566, and going back multiplies by the inverse. It comes after
    // linking, so the second value scaled is already the copied one.
    if (m_unit != oldUnit) {
        m_pair.Scale(m_unit == 1 ? kAcMu0 : kAcInvMu0);
        m_values.Refresh();
    }
    if (m_record.totalCurrent != oldTotal) UpdateSource(true);
}

void CAreaHEPropsGeneral::OnEditChanged(int id) {
    if (id == kSourceAmplitude) {
        CheckFormulaEdit(m_amplitude, id);
        return;
    }
    if (id == kSourcePhase) {
        CheckFormulaEdit(m_phase, id);
        return;
    }
    // The edit writes its number straight into the record, so the range test reads it there. Zero
    // is allowed and means a block that does not conduct. A valid number can change the source
    // captions and the circuit's hold on the controls, hence the call to UpdateSource.
    if (id == kConductivity) {
        if (m_conductivity.IsInvalid()) {
            SetPendingError(id, kIdsInvalidNumber);
        } else if (m_record.conductivity < 0.0f) {
            SetPendingError(id, kIdsConductivityRange);
        } else {
            ClearPendingError();
            UpdateSource(true);
        }
        return;
    }
    if (id != kValueX && id != kValueY) return;
    const int index = id - kValueX;
    const bool linked = IsDlgButtonChecked(kSeparate) == 0;
    if (!CheckTypedComponent(id, index, linked, m_values, m_pair, kIdsPermeabilityRange)) return;
    const float value = m_pair.Shown(index);
    EnableMaterial(value != 0.0f);
    // At 0 the controls just disabled must stay so; for any other value UpdateSource narrows down
    // what EnableMaterial has opened.
    if (value != 0.0f) UpdateSource(true);
}

// A box still checked means the values are separate and this click is about to link them. Only an
// error on the second value is dropped here, as the first one is still needed; the rest is left to
// the base class.
bool CAreaHEPropsGeneral::DropsPendingError(int buttonId) {
    // Linking the values makes a refused second value irrelevant.
    if (buttonId == kSeparate && IsDlgButtonChecked(kSeparate) != 0 &&
        PendingErrorControl() == kValueY)
        return true;
    return CLabelPropertyPage::DropsPendingError(buttonId);
}

void CAreaHEPropsGeneral::Finish() {
    const bool relative = m_unit == 0;
    const auto reluctivity = [relative](float shown) { return Reluctivity(shown, relative); };
    std::array<float, 2> result{m_pair.Result(0, relative, reluctivity),
                                m_pair.Result(1, relative, reluctivity)};
    if (m_separate == 0) result[1] = result[0];
    m_record.reluctivityX = result[0];
    m_record.reluctivityY = result[1];
}

// ---------------------------------------------------------------------------
// CAreaECPropsGeneral

CAreaECPropsGeneral::CAreaECPropsGeneral(CDataPropertySheet& sheet, ECAreaBody& record,
                                         int coordinateClass)
    : CLabelPropertyPage(kTemplateId, sheet), m_record(record), m_class(coordinateClass) {
    StartOnFirstValue();
    // Permittivities are stored directly, not as inverses, so a plain division serves and 0 stays
    // 0: 1.948e-11 F/m shows as about 2.2.
    const auto relative = [](float value) {
        return static_cast<float>(static_cast<double>(value) / static_cast<double>(kAcEps0));
    };
    m_pair.Load({record.permittivityX, record.permittivityY},
                {relative(record.permittivityX), relative(record.permittivityY)});
    // Vacuum rather than 0, which would leave the block out.
    if (sheet.IsNewLabel() && record.permittivityX == 0.0f) m_pair.SetBoth(1.0f);
    m_sigma = {record.conductivityX, record.conductivityY};
    // One check box governs both groups, so a difference in either separates both: equal
    // permittivities with conductivities 0 and 5 still open as anisotropic.
    m_separate = record.permittivityX == record.permittivityY && m_sigma[0] == m_sigma[1] ? 0 : 1;
    m_values.Init(kValueX, kValueY, m_pair.ShownData(), 1);
    m_conductivities.Init(kSigmaX, kSigmaY, m_sigma.data(), 0);
}

bool CAreaECPropsGeneral::OnInitDialog() {
    m_values.Subclass(this);
    m_conductivities.Subclass(this);
    return CLabelPropertyPage::OnInitDialog();
}

void CAreaECPropsGeneral::ShowCaptions() {
    const int line = CaptionLine(m_record.frame, m_class);
    for (int id : {kEpsCaptionX, kEpsCaptionY, kSigmaCaptionX, kSigmaCaptionY})
        SetItemTextLine(id, line, m_class, m_record.frame != 0);
    SetItemTextLine(kPermittivityTitle, m_unit == 1 ? 1 : 0, m_class, false);
}

void CAreaECPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    const int oldFrame = m_record.frame;
    const int oldUnit = m_unit;
    const int oldSeparate = m_separate;
    DDX_Radio(dx, kFrame, m_record.frame);
    if (m_record.frame < 0) m_record.frame = oldFrame;
    DDX_Check(dx, kSeparate, m_separate);
    DDX_Radio(dx, kUnit, m_unit);
    if (m_unit < 0) m_unit = oldUnit;
    if (!dx->m_bSaveAndValidate) {
        m_values.SetSync(m_separate == 0);
        m_conductivities.SetSync(m_separate == 0);
        m_values.Refresh();
        m_conductivities.Refresh();
        CControlRange{GetDlgItem(kValueY), kPushButtonCodes, nullptr}.Enable(m_pair.Shown(0) !=
                                                                             0.0f);
        ShowCaptions();
        return;
    }
    if (m_record.frame != oldFrame || m_unit != oldUnit) ShowCaptions();
    if (m_separate != oldSeparate) {
        m_values.SetSync(m_separate == 0);
        m_conductivities.SetSync(m_separate == 0);
        if (m_separate == 0) m_pair.Link();
    }
    // Only the permittivities have two units. Choosing F/m turns a shown 2.2 into about 1.948e-11
    // and choosing relative turns it back; the conductivities stay as they are.
    if (m_unit != oldUnit) {
        m_pair.Scale(m_unit == 1 ? kAcEps0 : kAcInvEps0);
        m_values.Refresh();
    }
}

void CAreaECPropsGeneral::OnEditChanged(int id) {
    const bool isotropic = IsDlgButtonChecked(kSeparate) == 0;
    if (id == kSigmaX || id == kSigmaY) {
        const int index = id - kSigmaX;
        const float value = m_sigma[static_cast<std::size_t>(index)];
        // Zero passes only while the values are linked: an isotropic block may have conductivity
        // 0, but 0 in one direction of an anisotropic block is refused. A negative number is
        // refused in both cases.
        if (m_conductivities.Edit(index).IsInvalid())
            SetPendingError(id, kIdsInvalidNumber);
        else if (value < 0.0f || (value == 0.0f && !isotropic))
            SetPendingError(id, kIdsConductivityRange);
        else
            ClearPendingError();
        return;
    }
    if (id != kValueX && id != kValueY) return;
    const int index = id - kValueX;
    if (!CheckTypedComponent(id, index, isotropic, m_values, m_pair, kIdsPermittivityRange)) return;
    const float value = m_pair.Shown(index);
    CControlRange{GetDlgItem(kValueY), kPushButtonCodes, nullptr}.Enable(value != 0.0f);
}

bool CAreaECPropsGeneral::DropsPendingError(int buttonId) {
    // Linking the values makes a refused second value (of either group)
    // irrelevant.
    if (buttonId == kSeparate && IsDlgButtonChecked(kSeparate) != 0 &&
        (PendingErrorControl() == kValueY || PendingErrorControl() == kSigmaY))
        return true;
    return CLabelPropertyPage::DropsPendingError(buttonId);
}

void CAreaECPropsGeneral::Finish() {
    const bool relative = m_unit == 0;
    // A relative 2.2 becomes about 1.948e-11 F/m. Zero needs no special case, since nothing is
    // inverted.
    const auto absolute = [relative](float shown) { return relative ? shown * kAcEps0 : shown; };
    std::array<float, 2> result{m_pair.Result(0, relative, absolute),
                                m_pair.Result(1, relative, absolute)};
    std::array<float, 2> sigma = m_sigma;
    if (m_separate == 0) {
        result[1] = result[0];
        sigma[1] = sigma[0];
    }
    m_record.permittivityX = result[0];
    m_record.permittivityY = result[1];
    m_record.conductivityX = sigma[0];
    m_record.conductivityY = sigma[1];
}

// ---------------------------------------------------------------------------
// CEdgeHEPropsGeneral

CEdgeHEPropsGeneral::CEdgeHEPropsGeneral(CDataPropertySheet& sheet, HEEdgeBody& record,
                                         int coordinateClass, double /*lengthFactor*/,
                                         UINT templateId)
    : CLabelPropertyPage(templateId, sheet),
      m_record(record),
      m_class(coordinateClass),
      m_dirichletAmplitude(record.dirichletValue.Amplitude()),
      m_dirichletPhase(record.dirichletValue.Phase()),
      m_neumannAmplitude(record.neumannValue.SubItem(0)),
      m_neumannPhase(record.neumannValue.SubItem(1)) {
    // ExchangeCheckGroup later ties this group to the record's kind and InCheckGroup tests buttons
    // against it, so a new kind's box has to be listed here as well.
    SetCheckGroup({kFirstKind, kSecondKind, kFloating, kEvenPeriodic, kOddPeriodic}, 4);
    for (int id : {kFirstAmplitude, kFirstPhase, kNeumannAmplitude, kNeumannPhase})
        AddFormulaEdit(id);
}

bool CEdgeHEPropsGeneral::OnInitDialog() {
    m_dirichletAmplitude.SubclassDlgItem(kFirstAmplitude, this);
    m_dirichletPhase.SubclassDlgItem(kFirstPhase, this);
    m_neumannAmplitude.SubclassDlgItem(kNeumannAmplitude, this);
    m_neumannPhase.SubclassDlgItem(kNeumannPhase, this);
    const bool result = CLabelPropertyPage::OnInitDialog();
    // The class itself is the line number here, unlike in CaptionLine, so -1 has to be kept out.
    if (m_class != -1) {
        SetItemTextLine(kFirstCaption, m_class, m_class, false);
        SetItemTextLine(kEdgeSecondCaption, m_class, m_class, false);
    }
    return result;
}

// Only the kind is exchanged, because the formula edits write valid values into the record as they
// are typed.
void CEdgeHEPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    ExchangeCheckGroup(dx, m_record.kind);
}

void CEdgeHEPropsGeneral::OnEditChanged(int id) {
    if (id == kFirstAmplitude)
        CheckFormulaEdit(m_dirichletAmplitude, id);
    else if (id == kFirstPhase)
        CheckFormulaEdit(m_dirichletPhase, id);
    else if (id == kNeumannAmplitude)
        CheckFormulaEdit(m_neumannAmplitude, id);
    else if (id == kNeumannPhase)
        CheckFormulaEdit(m_neumannPhase, id);
}

// Dropping the error is possible because a formula edit never stores a text that does not parse:
// the record still holds the last valid number or formula.
bool CEdgeHEPropsGeneral::DropsPendingError(int buttonId) { return InCheckGroup(buttonId); }

// ---------------------------------------------------------------------------
// CNodeHEPropsGeneral

CNodeHEPropsGeneral::CNodeHEPropsGeneral(CDataPropertySheet& sheet, HENodeBody& record,
                                         int coordinateClass, UINT templateId, int unitClass)
    : CLabelPropertyPage(templateId, sheet),
      m_record(record),
      m_class(coordinateClass),
      m_unitClass(unitClass),
      m_dirichletAmplitude(record.dirichletValue.SubItem(0)),
      m_dirichletPhase(record.dirichletValue.SubItem(1)),
      m_loadAmplitude(record.loadingValue.SubItem(0)),
      m_loadPhase(record.loadingValue.SubItem(1)) {
    SetCheckGroup({kFirstKind, kSecondKind}, 2);
    for (int id : {kFirstAmplitude, kFirstPhase, kLoadAmplitude, kLoadPhase}) AddFormulaEdit(id);
}

bool CNodeHEPropsGeneral::OnInitDialog() {
    m_dirichletAmplitude.SubclassDlgItem(kFirstAmplitude, this);
    m_dirichletPhase.SubclassDlgItem(kFirstPhase, this);
    m_loadAmplitude.SubclassDlgItem(kLoadAmplitude, this);
    m_loadPhase.SubclassDlgItem(kLoadPhase, this);
    const bool result = CLabelPropertyPage::OnInitDialog();
    if (m_class != -1) {
        SetItemTextLine(kFirstCaption, m_class, m_class, false);
        SetItemTextLine(kNodeSecondCaption, m_class, m_class, false);
    }
    if (m_unitClass != -1 && GetDlgItem(kPointCurrentCaption) != nullptr)
        SetItemTextLine(kPointCurrentCaption, m_unitClass != 0 ? 1 : 0, m_unitClass, false);
    return result;
}

void CNodeHEPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    ExchangeCheckGroup(dx, m_record.kind);
}

void CNodeHEPropsGeneral::OnEditChanged(int id) {
    if (id == kFirstAmplitude)
        CheckFormulaEdit(m_dirichletAmplitude, id);
    else if (id == kFirstPhase)
        CheckFormulaEdit(m_dirichletPhase, id);
    else if (id == kLoadAmplitude)
        CheckFormulaEdit(m_loadAmplitude, id);
    else if (id == kLoadPhase)
        CheckFormulaEdit(m_loadPhase, id);
}

bool CNodeHEPropsGeneral::DropsPendingError(int buttonId) { return InCheckGroup(buttonId); }

// ---------------------------------------------------------------------------
// Registration

namespace {

// Edges and vertices of both kinds; `coordinateClass` -1 takes no class
// captions, else the summary's class.
void RegisterBoundaries(int kind, bool withClass, UINT edgeTemplate, UINT nodeTemplate) {
    // The captures are by value because the registered runner is used after this function has
    // returned.
    RegisterLabelSheet(
        kind, CDataDoc::kEdgeList,
        MakeLabelSheetRunner<HEEdgeBody>([withClass, edgeTemplate](const HEEdgeBody& record,
                                                                   const DataEditor::Item& label,
                                                                   const ProblemSummary& summary) {
            return std::make_unique<CEdgeHEProps>(
                record, label, withClass ? summary.coordinateClass : -1,
                ModelSpace::LengthUnitFactor(summary.lengthUnit), edgeTemplate);
        }));
    RegisterLabelSheet(
        kind, CDataDoc::kVertexList,
        MakeLabelSheetRunner<HENodeBody>([withClass, nodeTemplate](const HENodeBody& record,
                                                                   const DataEditor::Item& label,
                                                                   const ProblemSummary& summary) {
            // The unit class is passed even when withClass is false: the point current's unit
            // depends on it, while the other captions then keep their template texts.
            return std::make_unique<CNodeHEProps>(record, label,
                                                  withClass ? summary.coordinateClass : -1,
                                                  nodeTemplate, nullptr, summary.coordinateClass);
        }));
}

}  // namespace

void RegisterAcLabelSheets() {
    // Blocks have a record type and a sheet of their own in each kind, and only the magnetic one
    // takes the circuit flag. Edges and vertices share theirs, so the two RegisterBoundaries calls
    // differ just in kind, captions and templates.
    RegisterLabelSheet(
        6, CDataDoc::kAreaList,
        MakeLabelSheetRunner<HEAreaBody>([](const HEAreaBody& record, const DataEditor::Item& label,
                                            const ProblemSummary& summary) {
            return std::make_unique<CAreaHEProps>(record, label, summary.coordinateClass,
                                                  summary.circuit);
        }));
    RegisterBoundaries(6, true, CEdgeHEPropsGeneral::kTemplateHE, CNodeHEPropsGeneral::kTemplateHE);
    RegisterLabelSheet(
        8, CDataDoc::kAreaList,
        MakeLabelSheetRunner<ECAreaBody>([](const ECAreaBody& record, const DataEditor::Item& label,
                                            const ProblemSummary& summary) {
            return std::make_unique<CAreaECProps>(record, label, summary.coordinateClass);
        }));
    RegisterBoundaries(8, false, CEdgeHEPropsGeneral::kTemplateEC,
                       CNodeHEPropsGeneral::kTemplateEC);
}
