// The edge and vertex sheets of stress analysis, and the registration of
// the three stress sheets.

#include <initializer_list>
#include <memory>
#include <string>

#include "data/data_doc.h"
#include "data/label_kinds.h"
#include "data/views/label_pages_stress.h"
#include "model/model_doc.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

namespace {

using namespace StressPageIds;

constexpr unsigned kIdsLengthUnitNames = 799;

int CaptionLine(int frame, int coordinateClass) {
    return (frame != 0 ? 1 : 0) + 2 * (coordinateClass != 0 ? 1 : 0);
}

float InUnit(float metres, double factor) {
    // The factor is the number of metres in one unit: 0.005 with a factor of 0.001 is passed on as
    // 5. Finish multiplies by the same factor on the way back.
    return ShownValue(static_cast<double>(metres) / factor);
}

// "(" + the unit's name + ")"; metres for an unknown unit, as the factor.
std::string UnitText(int unit) {
    return "(" + LoadTextLine(kIdsLengthUnitNames, unit >= 0 && unit < 8 ? unit : 0) + ")";
}

// A force component of a fixed direction: the plain value 0.
void MakePlainZero(DataItemSingleRW<float>& item) {
    // The value and the formula text are reset together; clearing only one would leave a formula
    // beside a number it does not give.
    item.SetValue(0.0f);
    item.FormulaTextRef().clear();
}

bool IsOneOf(int id, std::initializer_list<int> ids) {
    for (int candidate : ids)
        if (candidate == id) return true;
    return false;
}

}  // namespace

namespace {

// The controls after `after` up to and including `last`.
CControlRange Between(CWnd& page, int after, int last) {
    // The bounds are places in the page's control order, not numeric ids, so a range may run from
    // 31351 to 31202. The first bound is excluded, so callers name the control just before the
    // ones they mean, and moving controls in the template changes what is covered.
    return CControlRange{page.GetDlgItem(after), 0, page.GetDlgItem(last)};
}

void EnableItem(CWnd& page, int id, bool enable) {
    if (CWnd* item = page.GetDlgItem(id)) item->EnableWindow(enable);
}

}  // namespace

// ---------------------------------------------------------------------------
// CEdgeSAPropsGeneral

CEdgeSAPropsGeneral::CEdgeSAPropsGeneral(CDataPropertySheet& sheet, SAEdgeBody& record,
                                         int coordinateClass, int lengthUnit)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_record(record),
      m_class(coordinateClass),
      m_unit(lengthUnit),
      m_pressure(record.pressure),
      m_forceX(record.force.SubItem(0)),
      m_forceY(record.force.SubItem(1)) {
    const double factor = ModelSpace::LengthUnitFactor(lengthUnit);
    // Only the constant terms are lengths and need the unit. The coefficients of x and y are
    // length per length, so their edits work directly on the record.
    m_constants.stored = {record.displacementX[0], record.displacementY[0]};
    for (std::size_t i = 0; i < 2; ++i)
        m_constants.shown[i] = InUnit(m_constants.stored[i], factor);
    // Copied after the conversion, so that an entry nobody edits compares equal bit for bit and
    // gets its stored metres back.
    m_constants.initial = m_constants.shown;
    // Slots 0 to 2 belong to X and 3 to 5 to Y. OnInitDialog lists the control ids in the same
    // order, and the two lists have to stay in step.
    float* bound[6] = {&m_constants.shown[0], &record.displacementX[1], &record.displacementX[2],
                       &m_constants.shown[1], &record.displacementY[1], &record.displacementY[2]};
    for (std::size_t i = 0; i < m_displacement.size(); ++i)
        m_displacement[i] = std::make_unique<CEditFloat>(bound[i]);
    AddFormulaEdit(kPressure);
    AddFormulaEdit(kForceX);
    AddFormulaEdit(kForceY);
}

bool CEdgeSAPropsGeneral::OnInitDialog() {
    const int ids[6] = {kEdgeX0, kEdgeXx, kEdgeXy, kEdgeY0, kEdgeYx, kEdgeYy};
    for (std::size_t i = 0; i < m_displacement.size(); ++i)
        m_displacement[i]->SubclassDlgItem(static_cast<UINT>(ids[i]), this);
    m_pressure.SubclassDlgItem(kPressure, this);
    m_forceX.SubclassDlgItem(kForceX, this);
    m_forceY.SubclassDlgItem(kForceY, this);
    SetDlgItemText(kEdgeUnit, UnitText(m_unit));
    return CLabelPropertyPage::OnInitDialog();
}

void CEdgeSAPropsGeneral::ShowCaptions() {
    const int line = CaptionLine(m_record.frame, m_class);
    for (int id : {31350, 31351, 31352, 31353, 31186, 31190, 31198, 31202, 31182, 31194})
        SetItemTextLine(id, line, m_class, m_record.frame != 0);
}

// Runs after every exchange, in both directions, so a click on a box takes effect at once. An edge
// fixed only in X has its X displacement, Y force and pressure enabled and its X force disabled.
void CEdgeSAPropsGeneral::ShowEnabling() {
    const bool fixedX = m_record.fixedX != 0;
    const bool fixedY = m_record.fixedY != 0;
    RangeAfter(kFixedX).Enable(fixedX);
    Between(*this, kFixedY, 31202).Enable(fixedY);
    // Starts behind the group's title and ends with the X force; the next range begins just after
    // that edit, so each direction's force is switched separately.
    Between(*this, kEdgeForceGroup, kForceX).Enable(!fixedX);
    Between(*this, kForceX, kForceY).Enable(!fixedY);
    // A pressure acts only on an edge that can move.
    Between(*this, 31202, kPressure).Enable(!(fixedX && fixedY));
}

void CEdgeSAPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    const int oldFrame = m_record.frame;
    DDX_Radio(dx, kFrame, m_record.frame);
    // DDX_Radio yields -1 when neither button is checked; the previous frame is then kept, so the
    // record holds no negative frame.
    if (m_record.frame < 0) m_record.frame = oldFrame;
    DDX_Check(dx, kFixedX, m_record.fixedX);
    DDX_Check(dx, kFixedY, m_record.fixedY);
    // Captions depend on the frame, so they are rewritten on loading or when it has changed, not
    // on each save.
    if (!dx->m_bSaveAndValidate || m_record.frame != oldFrame) ShowCaptions();
    ShowEnabling();
}

void CEdgeSAPropsGeneral::OnEditChanged(int id) {
    if (id == kPressure) {
        CheckFormulaEdit(m_pressure, id);
        return;
    }
    if (id == kForceX) {
        CheckFormulaEdit(m_forceX, id);
        return;
    }
    if (id == kForceY) {
        CheckFormulaEdit(m_forceY, id);
        return;
    }
    for (auto& edit : m_displacement) {
        // Edits that have no window yet are passed over before their control id is asked for.
        if (edit->m_hWnd == nullptr || edit->GetDlgCtrlID() != id) continue;
        // Displacement terms have no range, so negative numbers and zero are accepted and only
        // unreadable text is refused.
        if (edit->IsInvalid())
            SetPendingError(id, kIdsInvalidNumber);
        else
            ClearPendingError();
    }
}

bool CEdgeSAPropsGeneral::DropsPendingError(int buttonId) {
    const int invalid = PendingErrorControl();
    // The button still shows its state from before the click, so the meaning is reversed: checked
    // stands for a direction about to be released.
    const bool checked = IsDlgButtonChecked(buttonId) != 0;
    // A box about to be cleared disables its displacement; one about to be
    // checked disables that direction's force.
    if (buttonId == kFixedX)
        return checked ? RangeAfter(kFixedX).Contains(invalid) : invalid == kForceX;
    if (buttonId == kFixedY)
        return checked ? Between(*this, kFixedY, 31202).Contains(invalid) : invalid == kForceY;
    // Other buttons, the frame's two among them, leave the error pending.
    return false;
}

// Converts from m_constants, not from the record, so running it twice does not apply the factor
// twice. With a factor of 0.001, a stored 0.005 is shown as 5; typing 6 stores 0.006, while
// leaving 5 alone returns the original bits.
void CEdgeSAPropsGeneral::Finish() {
    const double factor = ModelSpace::LengthUnitFactor(m_unit);
    m_record.displacementX[0] = m_constants.Result(0, factor);
    m_record.displacementY[0] = m_constants.Result(1, factor);
}

// Only the force of a fixed direction is reset. The displacement of a free direction stays in the
// record, although its edits were disabled.
void CEdgeSAPropsGeneral::OnSheetClosed() {
    Finish();
    if (m_record.fixedX != 0) MakePlainZero(m_record.force.SubItem(0));
    if (m_record.fixedY != 0) MakePlainZero(m_record.force.SubItem(1));
}

// ---------------------------------------------------------------------------
// CNodeSAPropsGeneral

CNodeSAPropsGeneral::CNodeSAPropsGeneral(CDataPropertySheet& sheet, SANodeBody& record,
                                         int coordinateClass, int lengthUnit)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_record(record),
      m_class(coordinateClass),
      m_unit(lengthUnit),
      m_forceX(record.force.SubItem(0)),
      m_forceY(record.force.SubItem(1)) {
    const double factor = ModelSpace::LengthUnitFactor(lengthUnit);
    // Four lengths pass through the unit: the two displacements and the two spring displacements.
    // The stiffnesses are not converted, so their edits are bound to the record itself.
    m_lengths.stored = {record.displacementX, record.displacementY, record.springDX,
                        record.springDY};
    for (std::size_t i = 0; i < 4; ++i) m_lengths.shown[i] = InUnit(m_lengths.stored[i], factor);
    m_lengths.initial = m_lengths.shown;
    // Follows the order of the control ids in OnInitDialog, not that of m_lengths: the spring
    // displacements are shown[2] and shown[3] but occupy slots 3 and 5, each after its stiffness.
    float* bound[6] = {&m_lengths.shown[0], &m_lengths.shown[1], &record.springKX,
                       &m_lengths.shown[2], &record.springKY,    &m_lengths.shown[3]};
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        m_edits[i] = std::make_unique<CEditFloat>(bound[i]);
    AddFormulaEdit(kForceX);
    AddFormulaEdit(kForceY);
}

bool CNodeSAPropsGeneral::OnInitDialog() {
    // Has to match the order of the bound addresses in the constructor, or an edit would change
    // another quantity.
    const int ids[6] = {kNodeX, kNodeY, kSpringKX, kSpringDX, kSpringKY, kSpringDY};
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        m_edits[i]->SubclassDlgItem(static_cast<UINT>(ids[i]), this);
    m_forceX.SubclassDlgItem(kForceX, this);
    m_forceY.SubclassDlgItem(kForceY, this);
    SetDlgItemText(kNodeUnit, UnitText(m_unit));
    SetDlgItemText(kSpringUnit, UnitText(m_unit));
    SetDlgItemText(kSpringUnitY, UnitText(m_unit));
    const bool result = CLabelPropertyPage::OnInitDialog();
    // These texts depend on the coordinate class alone, which does not change while the page is
    // open. They are set once here and left out of ShowCaptions, which runs again when the frame
    // changes.
    SetItemTextLine(kForceTitle, m_class != 0 ? 1 : 0, m_class, false);
    for (int id : {kStiffnessUnit, kStiffnessUnitY})
        SetItemTextLine(id, m_class != 0 ? 1 : 0, m_class, false);
    return result;
}

void CNodeSAPropsGeneral::ShowCaptions() {
    const int line = CaptionLine(m_record.frame, m_class);
    for (int id : {31350, 31351, 31352, 31353, 31365, 31366, 31369, 31370, 31367, 31368})
        SetItemTextLine(id, line, m_class, m_record.frame != 0);
}

void CNodeSAPropsGeneral::ShowEnabling() {
    const bool fixedX = m_record.constrainedX != 0;
    const bool fixedY = m_record.constrainedY != 0;
    // Each range starts behind the direction's check box, so the box itself stays usable.
    Between(*this, kFixedX, kNodeX).Enable(fixedX);
    Between(*this, kFixedY, kNodeY).Enable(fixedY);
    // Both displacements share this unit label, so it stays enabled while either direction is
    // fixed.
    EnableItem(*this, kNodeUnit, fixedX || fixedY);
    // A fixed direction has neither a spring nor a force of its own.
    Between(*this, kNodeUnit, kForceX).Enable(!fixedX);
    // The spring group's title is the excluded lower bound here; it is switched separately at the
    // end.
    Between(*this, kSpringGroup, kSpringDX).Enable(!fixedX);
    Between(*this, kForceX, kForceY).Enable(!fixedY);
    Between(*this, kSpringDX, kSpringDY).Enable(!fixedY);
    // The two titles serve both directions and are dimmed only when both are fixed. This comes
    // last so that it decides their state even if a range above has touched them.
    for (int id : {kForceTitle, kSpringGroup}) EnableItem(*this, id, !(fixedX && fixedY));
}

void CNodeSAPropsGeneral::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    const int oldFrame = m_record.frame;
    DDX_Radio(dx, kFrame, m_record.frame);
    // No checked button reads as -1, which must not reach the record as a frame.
    if (m_record.frame < 0) m_record.frame = oldFrame;
    DDX_Check(dx, kFixedX, m_record.constrainedX);
    DDX_Check(dx, kFixedY, m_record.constrainedY);
    if (!dx->m_bSaveAndValidate || m_record.frame != oldFrame) ShowCaptions();
    // Called after both boxes have been read, as it works from the record's flags and not from the
    // controls.
    ShowEnabling();
}

void CNodeSAPropsGeneral::OnEditChanged(int id) {
    if (id == kForceX) {
        CheckFormulaEdit(m_forceX, id);
        return;
    }
    if (id == kForceY) {
        CheckFormulaEdit(m_forceY, id);
        return;
    }
    for (auto& edit : m_edits) {
        if (edit->m_hWnd == nullptr || edit->GetDlgCtrlID() != id) continue;
        // Displacements, stiffnesses and spring displacements are all tested only for being
        // numbers; no sign or range is enforced here.
        if (edit->IsInvalid())
            SetPendingError(id, kIdsInvalidNumber);
        else
            ClearPendingError();
    }
}

// Fixing a direction disables its force and spring, so errors in any of those three edits lapse;
// releasing it disables only the displacement. An error that belongs to the other direction is
// kept.
bool CNodeSAPropsGeneral::DropsPendingError(int buttonId) {
    const int invalid = PendingErrorControl();
    const bool checked = IsDlgButtonChecked(buttonId) != 0;
    if (buttonId == kFixedX)
        return checked ? invalid == kNodeX : IsOneOf(invalid, {kForceX, kSpringKX, kSpringDX});
    if (buttonId == kFixedY)
        return checked ? invalid == kNodeY : IsOneOf(invalid, {kForceY, kSpringKY, kSpringDY});
    return false;
}

// The stiffnesses are absent because their edits write to the record directly. Repeated calls give
// the same result, since the source is m_lengths and not the record.
void CNodeSAPropsGeneral::Finish() {
    const double factor = ModelSpace::LengthUnitFactor(m_unit);
    m_record.displacementX = m_lengths.Result(0, factor);
    m_record.displacementY = m_lengths.Result(1, factor);
    m_record.springDX = m_lengths.Result(2, factor);
    m_record.springDY = m_lengths.Result(3, factor);
}

void CNodeSAPropsGeneral::OnSheetClosed() {
    Finish();
    // A fixed direction loses its force, formula text included, but its spring values stay in the
    // record as entered.
    if (m_record.constrainedX != 0) MakePlainZero(m_record.force.SubItem(0));
    if (m_record.constrainedY != 0) MakePlainZero(m_record.force.SubItem(1));
}

// ---------------------------------------------------------------------------
// Registration

namespace {

constexpr int kStressKind = 4;

}  // namespace

void RegisterStressLabelSheets() {
    // The body type given to the runner has to fit the list it is registered for: area bodies for
    // blocks, edge bodies for edges, node bodies for vertices.
    RegisterLabelSheet(kStressKind, CDataDoc::kAreaList,
                       MakeLabelSheetRunner<StressAreaBody>([](const StressAreaBody& record,
                                                               const DataEditor::Item& label,
                                                               const ProblemSummary& summary) {
                           // The block sheet takes no length unit, because none of its values is
                           // converted by one.
                           return std::make_unique<CAreaSAProps>(record, label,
                                                                 summary.coordinateClass);
                       }));
    RegisterLabelSheet(
        kStressKind, CDataDoc::kEdgeList,
        MakeLabelSheetRunner<SAEdgeBody>([](const SAEdgeBody& record, const DataEditor::Item& label,
                                            const ProblemSummary& summary) {
            // The length unit comes from the problem's summary, and the page uses it both to show
            // the constant terms and to turn them back into metres.
            return std::make_unique<CEdgeSAProps>(record, label, summary.coordinateClass,
                                                  summary.lengthUnit);
        }));
    RegisterLabelSheet(
        kStressKind, CDataDoc::kVertexList,
        MakeLabelSheetRunner<SANodeBody>([](const SANodeBody& record, const DataEditor::Item& label,
                                            const ProblemSummary& summary) {
            return std::make_unique<CNodeSAProps>(record, label, summary.coordinateClass,
                                                  summary.lengthUnit);
        }));
}
