/*
 * Supplies the property pages for blocks, edges and vertices of problem kinds 0 and 5, and
 * registers the sheets that show them. The block pages convert stored values for display (absolute
 * to relative permittivity, resistivity to conductivity), keep them in a CShownPair while the user
 * edits, and convert back in Finish when OK is pressed. The edge and vertex pages need no
 * conversion: their check group writes the record's kind during data exchange and their formula
 * edits are checked as the user types. Both kinds share the edge and vertex classes and differ
 * there in the dialog template.
 */
#include "data/views/label_pages_electro.h"

#include <memory>

#include "data/data_doc.h"
#include "data/label_kinds.h"
#include "model/model_doc.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

namespace {

using namespace LabelPageIds;

// The caption line of a block page: frame + 2 x coordinate class.
int ElectroCaptionLine(int frame, int coordinateClass) {
    return (frame != 0 ? 1 : 0) + 2 * (coordinateClass != 0 ? 1 : 0);
}

// A conductivity shown for a stored resistivity, and back; 0 (no
// material) stays 0.
float Reciprocal(float value) {
    // The zero test keeps the division from giving infinity. A resistivity of 0.02 becomes 50, and
    // 50 becomes 0.02 again. The division runs in double and is rounded once to single.
    return value == 0.0f ? 0.0f : static_cast<float>(1.0 / static_cast<double>(value));
}

}  // namespace

// ---------------------------------------------------------------------------
// CAreaESPropsGeneral

CAreaESPropsGeneral::CAreaESPropsGeneral(CDataPropertySheet& sheet, ESAreaBody& record,
                                         int coordinateClass)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_record(record),
      m_class(coordinateClass),
      m_density(record.chargeDensity) {
    StartOnFirstValue();
    const auto relative = [](float value) {
        return static_cast<float>(static_cast<double>(value) / kVacuumPermittivity);
    };
    // The pair keeps the absolute bits next to the relative numbers, so a stored value of about
    // 3.984e-11 is shown as 4.5 while the original stays available to Finish.
    m_pair.Load({record.permittivity1, record.permittivity2},
                {relative(record.permittivity1), relative(record.permittivity2)});
    // Vacuum rather than 0, which would leave the block out.
    if (sheet.IsNewLabel() && record.IsEmpty()) m_pair.SetBoth(1.0f);
    // Compares the stored values, not the rounded ones, so permittivities that differ in the last
    // bit still open as separate.
    m_separate = record.permittivity1 != record.permittivity2 ? 1 : 0;
    // The edits work directly on the pair's shown numbers, which is why OnEditChanged can read a
    // typed value through m_pair.Shown.
    m_values.Init(kValueX, kValueY, m_pair.ShownData(), 0);
    AddFormulaEdit(kDensity);
}

bool CAreaESPropsGeneral::OnInitDialog() {
    // The edits are attached before the base handler runs, so any loading of the controls done
    // there finds them in place.
    m_values.Subclass(this);
    m_density.SubclassDlgItem(kDensity, this);
    return CLabelPropertyPage::OnInitDialog();
}

void CAreaESPropsGeneral::ShowCaptions() {
    const int line = ElectroCaptionLine(m_record.frame, m_class);
    SetItemTextLine(kESCaptionX, line, m_class, m_record.frame != 0);
    SetItemTextLine(kESCaptionY, line, m_class, m_record.frame != 0);
}

void CAreaESPropsGeneral::ShowUnitTitle() {
    SetItemTextLine(kPermittivityTitle, m_unit == 1 ? 1 : 0, m_class, false);
}

void CAreaESPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    // The state before the exchange is kept so that the saving branch can react just to what
    // changed. Without the comparison each save would scale the values again.
    const int oldFrame = m_record.frame;
    const int oldUnit = m_unit;
    const int oldSeparate = m_separate;
    DDX_Radio(dx, kFrame, m_record.frame);
    // DDX_Radio yields -1 when no button of the group is checked; the frame then becomes 0.
    if (m_record.frame < 0) m_record.frame = 0;
    DDX_Check(dx, kSeparate, m_separate);
    DDX_Radio(dx, kUnit, m_unit);
    // Falls back to the previous unit, so a group without a checked button causes no scaling.
    if (m_unit < 0) m_unit = oldUnit;
    if (!dx->m_bSaveAndValidate) {
        m_values.SetSync(m_separate == 0);
        m_values.Refresh();
        // Everything behind the second value is enabled only while the first value is not 0, as a
        // block without a permittivity has no use for the remaining fields.
        AllAfter(kValueY).Enable(m_pair.Shown(0) != 0.0f);
        ShowCaptions();
        ShowUnitTitle();
        return;
    }
    if (m_record.frame != oldFrame) ShowCaptions();
    if (m_separate != oldSeparate) {
        m_values.SetSync(m_separate == 0);
        // Linking copies the first value into the second.
        if (m_separate == 0) m_pair.Link();
    }
    if (m_unit != oldUnit) {
        ShowUnitTitle();
        // The factor is rounded to single precision before it multiplies.
        m_pair.Scale(
            static_cast<float>(m_unit == 1 ? kVacuumPermittivity : 1.0 / kVacuumPermittivity));
        // Scaling changes the numbers in memory only; the edits need a refresh to show them.
        // Relative 4.5, for instance, turns into about 3.984e-11.
        m_values.Refresh();
    }
}

void CAreaESPropsGeneral::OnEditChanged(int id) {
    if (id == kDensity) {
        CheckFormulaEdit(m_density, id);
        return;
    }
    if (id != kValueX && id != kValueY) return;
    // Relies on kValueY directly following kValueX, so that the difference is 0 or 1.
    const int index = id - kValueX;
    // Asks the check box itself, because m_separate holds the state of the last data exchange.
    const bool linked = IsDlgButtonChecked(kSeparate) == 0;
    if (!CheckTypedComponent(id, index, linked, m_values, m_pair, kIdsPermittivityRange)) return;
    // Either component can decide here: 0 gets past the check only while the values are linked,
    // and then both are 0.
    const float value = m_pair.Shown(index);
    AllAfter(kValueY).Enable(value != 0.0f);
}

// The focus reaches the box before the click changes it, so a box that is still checked is about
// to be cleared, which links the values. This replaces the default range rule: the frame and unit
// buttons leave the error pending, as does an error on the first value.
bool CAreaESPropsGeneral::DropsPendingError(int buttonId) {
    // Linking the values makes a refused second value irrelevant.
    return buttonId == kSeparate && PendingErrorControl() == kValueY &&
           IsDlgButtonChecked(kSeparate) != 0;
}

void CAreaESPropsGeneral::OnOK() {
    // Must come before the base handler, so that the record already holds absolute values when the
    // base takes over.
    Finish();
    CLabelPropertyPage::OnOK();
}

// Uses m_unit and m_separate as the last exchange left them. An untouched component returns its
// stored bits. One typed over and then set back to the number first shown does so too, but only in
// the relative unit, since the initial numbers were taken in it. In that unit a typed 2 is stored
// as 2 times the vacuum permittivity.
void CAreaESPropsGeneral::Finish() {
    const float toAbsolute = m_unit == 1 ? 1.0f : static_cast<float>(kVacuumPermittivity);
    const auto absolute = [toAbsolute](float shown) { return shown * toAbsolute; };
    std::array<float, 2> result{m_pair.Result(0, m_unit == 0, absolute),
                                m_pair.Result(1, m_unit == 0, absolute)};
    // Linked values must end bit for bit equal, because the constructor compares the stored ones
    // to decide whether the page opens as separate.
    if (m_separate == 0) result[1] = result[0];
    m_record.permittivity1 = result[0];
    m_record.permittivity2 = result[1];
}

// ---------------------------------------------------------------------------
// CEdgeESPropsGeneral

CEdgeESPropsGeneral::CEdgeESPropsGeneral(CDataPropertySheet& sheet, EdgeBody& record,
                                         int /*coordinateClass*/, double /*lengthFactor*/,
                                         UINT templateId)
    : CLabelPropertyPage(templateId, sheet),
      m_record(record),
      m_potential(record.potential),
      m_neumann(record.neumannValue) {
    // The position in this list is the number stored in the record: kFirstKind is 1 and
    // kOddPeriodic is 5. Reordering it would change the meaning of existing records. The first
    // four boxes enable the fields after them; the fifth enables none.
    SetCheckGroup({kFirstKind, kSecondKind, kFloating, kEvenPeriodic, kOddPeriodic}, 4);
    AddFormulaEdit(kPotential);
    AddFormulaEdit(kNeumann);
}

bool CEdgeESPropsGeneral::OnInitDialog() {
    m_potential.SubclassDlgItem(kPotential, this);
    m_neumann.SubclassDlgItem(kNeumann, this);
    return CLabelPropertyPage::OnInitDialog();
}

void CEdgeESPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    // The kind goes straight into the record on every save, including the one a click on a box
    // triggers, so there is no separate step on OK.
    ExchangeCheckGroup(dx, m_record.kind);
}

// Each formula edit reports under its own id, which becomes the control that owns the pending
// error.
void CEdgeESPropsGeneral::OnEditChanged(int id) {
    if (id == kPotential)
        CheckFormulaEdit(m_potential, id);
    else if (id == kNeumann)
        CheckFormulaEdit(m_neumann, id);
}

// ---------------------------------------------------------------------------
// CNodeESPropsGeneral

CNodeESPropsGeneral::CNodeESPropsGeneral(CDataPropertySheet& sheet, NodeBody& record,
                                         int coordinateClass, UINT templateId)
    : CLabelPropertyPage(templateId, sheet),
      m_record(record),
      m_unitClass(coordinateClass),
      m_value(record.value),
      m_source(record.source) {
    // Kind 1 enables the fields after the first box and kind 2 those after the second; with
    // neither box checked the kind is 0 and both ranges are disabled.
    SetCheckGroup({kFirstKind, kSecondKind}, 2);
    AddFormulaEdit(kPotential);
    AddFormulaEdit(kSource);
}

bool CNodeESPropsGeneral::OnInitDialog() {
    m_value.SubclassDlgItem(kPotential, this);
    m_source.SubclassDlgItem(kSource, this);
    const bool result = CLabelPropertyPage::OnInitDialog();
    for (int id : {kChargeUnit, kCurrentUnit, kHeatUnit})
        if (GetDlgItem(id) != nullptr)
            SetItemTextLine(id, m_unitClass != 0 ? 1 : 0, m_unitClass, false);
    return result;
}

void CNodeESPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    ExchangeCheckGroup(dx, m_record.kind);
}

void CNodeESPropsGeneral::OnEditChanged(int id) {
    if (id == kPotential)
        CheckFormulaEdit(m_value, id);
    else if (id == kSource)
        CheckFormulaEdit(m_source, id);
}

// Either box drops the error wherever it lies. Checking the first box disables the field after the
// second one, which the default rule, looking just at the range after the focused button, would
// not cover.
bool CNodeESPropsGeneral::DropsPendingError(int buttonId) {
    return buttonId == kFirstKind || buttonId == kSecondKind;
}

// ---------------------------------------------------------------------------
// CAreaCFPropsGeneral

CAreaCFPropsGeneral::CAreaCFPropsGeneral(CDataPropertySheet& sheet, CFAreaBody& record,
                                         int coordinateClass)
    : CLabelPropertyPage(kTemplateId, sheet), m_record(record), m_class(coordinateClass) {
    StartOnFirstValue();
    // Resistivities are stored and conductivities shown. A stored 0 is shown as 0, meaning no
    // material.
    m_pair.Load({record.resistivityX, record.resistivityY},
                {Reciprocal(record.resistivityX), Reciprocal(record.resistivityY)});
    // Compares the shown conductivities, unlike the permittivity page: values that agree to six
    // significant digits open as linked.
    m_separate = m_pair.Shown(0) != m_pair.Shown(1) ? 1 : 0;
    m_values.Init(kValueX, kValueY, m_pair.ShownData(), 0);
}

bool CAreaCFPropsGeneral::OnInitDialog() {
    m_values.Subclass(this);
    return CLabelPropertyPage::OnInitDialog();
}

void CAreaCFPropsGeneral::ShowCaptions() {
    const int line = ElectroCaptionLine(m_record.frame, m_class);
    SetItemTextLine(kCFCaptionX, line, m_class, m_record.frame != 0);
    SetItemTextLine(kCFCaptionY, line, m_class, m_record.frame != 0);
}

void CAreaCFPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    const int oldFrame = m_record.frame;
    const int oldSeparate = m_separate;
    DDX_Radio(dx, kFrame, m_record.frame);
    if (m_record.frame < 0) m_record.frame = 0;
    DDX_Check(dx, kSeparate, m_separate);
    if (!dx->m_bSaveAndValidate) {
        m_values.SetSync(m_separate == 0);
        m_values.Refresh();
        // A conductivity of 0 disables what follows the second value, and OnEditChanged applies
        // the same rule while the user types.
        AllAfter(kValueY).Enable(m_pair.Shown(0) != 0.0f);
        ShowCaptions();
        return;
    }
    if (m_record.frame != oldFrame) ShowCaptions();
    // Acts only on a change of the box. Linking lets the second value take over the first,
    // including whether it counts as changed.
    if (m_separate != oldSeparate) {
        m_values.SetSync(m_separate == 0);
        if (m_separate == 0) m_pair.Link();
    }
}

void CAreaCFPropsGeneral::OnEditChanged(int id) {
    if (id != kValueX && id != kValueY) return;
    const int index = id - kValueX;
    const bool isotropic = IsDlgButtonChecked(kSeparate) == 0;
    // While the box is clear, a typed 0 is accepted and sets both conductivities to 0; as separate
    // values each must be greater than 0.
    if (!CheckTypedComponent(id, index, isotropic, m_values, m_pair, kIdsConductivityRange)) return;
    const float value = m_pair.Shown(index);
    AllAfter(kValueY).Enable(value != 0.0f);
}

// As on the permittivity page, the box still being checked when it gets the focus means the coming
// click will link the values, and the refused second one will be replaced by the first.
bool CAreaCFPropsGeneral::DropsPendingError(int buttonId) {
    return buttonId == kSeparate && PendingErrorControl() == kValueY &&
           IsDlgButtonChecked(kSeparate) != 0;
}

void CAreaCFPropsGeneral::OnOK() {
    Finish();
    CLabelPropertyPage::OnOK();
}

// There is a single unit here, so typing the first shown number back always restores the stored
// bits. A resistivity of 0.03 shows as 33.3333, whose reciprocal is about 0.03000003; returning
// the stored bits avoids that drift. A changed value of 50 is stored as 0.02, and 0 as 0.
void CAreaCFPropsGeneral::Finish() {
    std::array<float, 2> result{m_pair.Result(0, true, Reciprocal),
                                m_pair.Result(1, true, Reciprocal)};
    if (m_separate == 0) result[1] = result[0];
    m_record.resistivityX = result[0];
    m_record.resistivityY = result[1];
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// Registers the edge and vertex sheets of one problem kind. The template ids are captured by value
// because the runners are called after this function has returned.
void RegisterKind(int kind, UINT edgeTemplate, UINT nodeTemplate) {
    RegisterLabelSheet(kind, CDataDoc::kEdgeList,
                       MakeLabelSheetRunner<EdgeBody>(
                           [edgeTemplate](const EdgeBody& record, const DataEditor::Item& label,
                                          const ProblemSummary& summary) {
                               // The sheet works on the record passed by the runner, while
                               // coordinate class and length factor come from the problem's
                               // summary.
                               return std::make_unique<CEdgeESProps>(
                                   record, label, summary.coordinateClass,
                                   ModelSpace::LengthUnitFactor(summary.lengthUnit), edgeTemplate);
                           }));
    RegisterLabelSheet(kind, CDataDoc::kVertexList,
                       MakeLabelSheetRunner<NodeBody>(
                           [nodeTemplate](const NodeBody& record, const DataEditor::Item& label,
                                          const ProblemSummary& summary) {
                               return std::make_unique<CNodeESProps>(
                                   record, label, summary.coordinateClass, nodeTemplate);
                           }));
}

}  // namespace

// Block sheets are registered one by one, as kind 0 edits permittivities and kind 5 resistivities
// in different record types. Each kind's edge and vertex sheets go through RegisterKind with that
// kind's templates.
void RegisterElectroLabelSheets() {
    RegisterLabelSheet(
        0, CDataDoc::kAreaList,
        MakeLabelSheetRunner<ESAreaBody>([](const ESAreaBody& record, const DataEditor::Item& label,
                                            const ProblemSummary& summary) {
            return std::make_unique<CAreaESProps>(record, label, summary.coordinateClass);
        }));
    RegisterKind(0, CEdgeESPropsGeneral::kTemplateES, CNodeESPropsGeneral::kTemplateES);
    RegisterLabelSheet(
        5, CDataDoc::kAreaList,
        MakeLabelSheetRunner<CFAreaBody>([](const CFAreaBody& record, const DataEditor::Item& label,
                                            const ProblemSummary& summary) {
            return std::make_unique<CAreaCFProps>(record, label, summary.coordinateClass);
        }));
    RegisterKind(5, CEdgeESPropsGeneral::kTemplateCF, CNodeESPropsGeneral::kTemplateCF);
}
