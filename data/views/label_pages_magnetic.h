#pragma once
// The label sheets of magnetostatics (problem kinds 1 and 7: static and
// transient).
//
// The block page shows the permeabilities (the inverses of the stored
// reluctivities) relative to the vacuum permeability or in H/m, or, for a
// nonlinear block, opens the B-H curve in the curve editor; the coercive
// force in polar form (magnitude, angle in degrees); the conductivity of
// transient problems; and the source with its kind (current density,
// voltage or total current), its conductors (one, or blocks in series) and,
// for axisymmetric blocks, a density falling as 1/r.
//
// As on every label page, a value whose shown number the user did not
// change keeps its stored bits, so OK without a change leaves the label as
// it was. The B-H curve is edited in place in the record the data document
// decoded; cancelling the sheet after the curve changed asks first (30028),
// since the curve's edits are then thrown away with the rest.

#include <array>

#include "data/data_doc.h"
#include "data/labels_magnetic.h"
#include "data/views/formula_edit.h"
#include "data/views/label_pages_base.h"
#include "data/views/label_pages_electro.h"
#include "data/views/label_props_sheet.h"
#include "ui/number_edits.h"

class LabelCurve;

inline constexpr unsigned kIdsPermeabilityRange = 30006;
inline constexpr unsigned kIdsCurveChangedCancel = 30028;
inline constexpr unsigned kIdsCircuitSourceTip = 40052;

// The vacuum permeability with which the sheet converts between stored
// reluctivities and shown relative permeabilities (H/m, before rounding to
// single precision).
inline constexpr double kSheetMu0 = 1.256637e-6;

namespace MagneticPageIds {
inline constexpr int kNonlinear = 1078;
inline constexpr int kCurveButton = 1086;
inline constexpr int kAbsolute = 1027;   // second unit button
inline constexpr int kPolar = 1019;      // second frame button
inline constexpr int kMagnitude = 1082;  // coercive force, A/m
inline constexpr int kAngle = 1083;      // its direction, degrees
inline constexpr int kConductivity = 1049;
inline constexpr int kConductivityEnd = 1052;
inline constexpr int kAreaSource = 1080;
inline constexpr int kOptionC = 1085;
inline constexpr int kDensityKind = 31030;  // radio: density (or voltage)
inline constexpr int kTotalCurrent = 31031;
inline constexpr int kOneConductor = 31306;  // radio: serial 0
inline constexpr int kSeries = 31307;
inline constexpr int kCaptionX = 31010;
inline constexpr int kCaptionY = 31011;
inline constexpr int kSourceCaption = 31012;
inline constexpr int kSourceUnit = 31013;
inline constexpr int kEdgeCaption1 = 31335;
inline constexpr int kEdgeCaption2 = 31338;
inline constexpr int kNodeCaption1 = 31340;
inline constexpr int kNodeCaption2 = 31341;
// The title of the permeability group: line unit (relative, H/m); also on
// the AC magnetic block page.
inline constexpr int kPermeabilityTitle = 31348;
}  // namespace MagneticPageIds

// Block page (template 1244).
class CAreaMSPropsCommon : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1244;

    // `record` is the sheet's copy; `curve` the B-H curve of the record
    // being edited (changed in place); `summary` the problem's. A new label
    // of the sheet (CDataPropertySheet::IsNewLabel, an empty body) has no
    // material yet: the page starts from vacuum, relative permeability 1,
    // which OK then stores.
    CAreaMSPropsCommon(CDataPropertySheet& sheet, MSAreaBody& record, LabelCurve& curve,
                       const ProblemSummary& summary);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    std::string GetToolTipText(int id) override;
    void OnOK() override;

    // True lets the sheet close on Cancel: asks 30028 when the block is
    // nonlinear and its curve was changed (yes clears the mark).
    bool OnQueryCancel();

    // The shown values into the record: reluctivities (m/H) and coercive
    // force components; a value whose shown number was not changed keeps
    // its stored bits.
    void Finish();

    int Unit() const { return m_unit; }
    float Shown(int index) const { return m_pair.Shown(index); }
    bool IsConducting() const { return m_conducting; }

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    bool Present() const;
    bool SourceSet() const;
    bool CircuitBlocked() const;
    void UpdateConducting();
    // The enabling rules. `fromChange`: run from the user's change of the
    // source, the conductivity or the permeability, which may also reset
    // the total-current flag (and its buttons) when the block has neither a
    // source nor a current of its own.
    void ApplyRules(bool fromChange);
    void ShowFrameCaptions();
    void ShowCurveControls();
    // Opens the curve editor on the curve (the button's click).
    void OnCurveButton();
    // Shows the permeability `value` (in the page's units) in both edits.
    void ShowPermeability(float value);

    MSAreaBody& m_record;
    LabelCurve& m_curve;
    ProblemSummary m_summary;
    CShownPair m_pair;  // stored reluctivities, shown permeabilities
    int m_unit = 0;     // 0 relative, 1 H/m
    int m_separate = 0;
    float m_storedHc[2] = {0, 0};
    float m_magnitude = 0;
    float m_angle = 0;
    float m_initialPolar[2] = {0, 0};
    bool m_polarTouched = false;
    bool m_conducting = false;
    CEditSync m_values;
    CEditFloat m_magnitudeEdit;
    CEditFloat m_angleEdit;
    CEditFloat m_conductivityEdit;
    CEditFormula m_sourceEdit;
};

// Edge page (template 1028): the electrostatic edge page with the captions
// 31335 and 31338 per coordinate class.
class CEdgeMSPropsGeneral : public CEdgeESPropsGeneral {
  public:
    static constexpr UINT kTemplateId = 1028;

    // `lengthFactor` (metres per length unit of the problem) is the sheet's;
    // no value of the page is converted with it.
    CEdgeMSPropsGeneral(CDataPropertySheet& sheet, EdgeBody& record, int coordinateClass,
                        double lengthFactor);
    bool OnInitDialog() override;

  private:
    int m_class;
};

// Vertex page (template 1027): captions 31340 and 31341 per class.
class CNodeMSPropsGeneral : public CNodeESPropsGeneral {
  public:
    static constexpr UINT kTemplateId = 1027;

    CNodeMSPropsGeneral(CDataPropertySheet& sheet, NodeBody& record, int coordinateClass);
    bool OnInitDialog() override;

  private:
    int m_class;
};

// The sheets (CLabelPropsSheet): each works on its own copy of the record;
// Record() holds the result after OK. The block sheet's curve is the
// caller's, edited in place, and its Cancel (any IDCANCEL command, and
// closing the window) goes through the page's OnQueryCancel.
class CAreaMSProps
    : public CLabelPropsSheet<MSAreaBody, CAreaMSPropsCommon, LabelCurve&, const ProblemSummary&> {
  public:
    CAreaMSProps(const MSAreaBody& record, LabelCurve& curve, const DataEditor::Item& label,
                 const ProblemSummary& summary, CWnd* parent = nullptr)
        : CLabelPropsSheet(record, label, curve, summary, parent) {}

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
};

// (record, label, coordinateClass, lengthFactor).
using CEdgeMSProps = CLabelPropsSheet<MSEdgeBody, CEdgeMSPropsGeneral, int, double>;
using CNodeMSProps = CLabelPropsSheet<NodeBody, CNodeMSPropsGeneral, int>;

// Registers the sheets of magnetostatics (kinds 1 and 7) for blocks, edges
// and vertices (RegisterLabelSheet).
void RegisterMagneticLabelSheets();
