#pragma once
// The label sheets of AC magnetics and AC conduction.
//
// AC magnetics (problem kind 6): the block page shows permeabilities (the
// inverses of the stored reluctivities, relative to the vacuum permeability
// or in H/m), the conductivity and the source: a current density or total
// current, or in a conducting block a voltage gradient (voltage per turn
// when axisymmetric) or total current, as an amplitude and a phase. A
// circuit sets the source of a conducting block, so those controls are then
// disabled. AC conduction (kind 8): the block page shows permittivities
// (relative to the vacuum permittivity or in F/m) and conductivities. Both
// kinds share the edge page (prescribed potential, Neumann value, floating
// conductor, even and odd periodicity) and the vertex page (prescribed
// potential, concentrated source), each value an amplitude and a phase in
// degrees, over their own templates.
//
// Conversions for display are not exact inverses in single precision, so a
// value whose shown number the user did not change keeps its stored bits:
// pressing OK without a change leaves the label's body as it was. A label is
// never rewritten just because it was opened: a stored flag that the page
// would no longer offer (serial conductors without a current source) stays
// until the user changes the source.

#include <array>
#include <cstdint>

#include "data/labels_ac.h"
#include "data/views/formula_edit.h"
#include "data/views/label_pages_base.h"
#include "data/views/label_props_sheet.h"
#include "ui/number_edits.h"

namespace AcPageIds {
// Messages.
inline constexpr unsigned kIdsPermittivityRange = 30000;
inline constexpr unsigned kIdsPermeabilityRange = 30006;
inline constexpr unsigned kIdsConductivityRange = 30009;
inline constexpr unsigned kIdsCircuitSourceTip = 40052;
// Block pages.
inline constexpr int kFrame = 1018;   // radio group: Cartesian, polar
inline constexpr int kValueX = 1022;  // permeability / permittivity group
inline constexpr int kValueY = 1023;
inline constexpr int kSeparate = 1028;  // check box: anisotropic
inline constexpr int kUnit = 1026;      // radio group: relative, absolute
inline constexpr int kAbsolute = 1027;
inline constexpr int kConductivity = 1049;  // AC magnetic block
inline constexpr int kSourceGroup = 1034;   // the circuit range runs after it...
inline constexpr int kSourceEnd = 1301;     // ...up to this phase unit label
inline constexpr int kSourceKind = 31304;   // radio group: density (voltage), total current
inline constexpr int kTotalCurrent = 31305;
inline constexpr int kSourceAmplitude = 1102;
inline constexpr int kSourcePhase = 1105;
inline constexpr int kSerial = 31306;  // radio group: in parallel, in series
inline constexpr int kInSeries = 31307;
inline constexpr int kMuCaptionX = 31300;
inline constexpr int kMuCaptionY = 31301;
inline constexpr int kSourceCaption = 31302;
inline constexpr int kPhaseCaption = 31303;
inline constexpr int kSigmaX = 1266;  // AC conduction block
inline constexpr int kSigmaY = 1267;
inline constexpr int kEpsCaptionX = 31000;
inline constexpr int kEpsCaptionY = 31001;
inline constexpr int kSigmaCaptionX = 31002;
inline constexpr int kSigmaCaptionY = 31003;
// Edge and vertex pages.
inline constexpr int kFirstKind = 1108;   // prescribed potential
inline constexpr int kSecondKind = 1118;  // Neumann value / concentrated source
inline constexpr int kFloating = 1124;
inline constexpr int kEvenPeriodic = 1271;
inline constexpr int kOddPeriodic = 1272;
inline constexpr int kFirstAmplitude = 1110;
inline constexpr int kFirstPhase = 1126;
inline constexpr int kNeumannAmplitude = 1120;
inline constexpr int kNeumannPhase = 1129;
inline constexpr int kLoadAmplitude = 1090;
inline constexpr int kLoadPhase = 1105;
inline constexpr int kFirstCaption = 31335;       // line coordinate class
inline constexpr int kEdgeSecondCaption = 31338;  // line coordinate class
inline constexpr int kNodeSecondCaption = 31341;  // line coordinate class
// The point current's caption of AC conduction: line coordinate class (its
// unit).
inline constexpr int kPointCurrentCaption = 31345;
// The group titles naming the unit of the values: line unit (relative,
// absolute).
inline constexpr int kPermeabilityTitle = 31348;
inline constexpr int kPermittivityTitle = 31347;
}  // namespace AcPageIds

// Block page of AC magnetics (template 1020).
class CAreaHEPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1020;

    // Shows the record's permeabilities relative to the vacuum permeability;
    // anisotropic when the two differ. `circuit`: the problem is coupled to a
    // circuit, which then sets the source of a conducting block. A new label
    // of the sheet (CDataPropertySheet::IsNewLabel, an empty body) has no
    // material yet: the page starts from vacuum, relative value 1, which OK
    // then stores (a material stored as 0 still shows 0).
    CAreaHEPropsGeneral(CDataPropertySheet& sheet, HEAreaBody& record, int coordinateClass,
                        bool circuit);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // 40052 on the source controls while the circuit sets the source.
    std::string GetToolTipText(int id) override;

    // The reluctivities into the record: inverses of the shown permeabilities
    // (relative ones divided by the vacuum permeability first), a value whose
    // shown number was not changed keeping its stored bits; while isotropic
    // the second is the first; a permeability of 0 stays 0 (no material).
    void Finish();
    // Whatever the sheet's answer, the record holds reluctivities again.
    void OnSheetClosed() override { Finish(); }
    int Unit() const { return m_unit; }
    float Shown(int index) const { return m_pair.Shown(index); }
    bool IsAnisotropic() const { return m_separate != 0; }

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    void ShowCaptions();
    // Everything after the second permeability up to the help button.
    void EnableMaterial(bool enable);
    // Source captions, the circuit's disabling, the conductor buttons and the
    // source tooltips; `fromChange` also clears a serial flag that no source
    // kind allows any more.
    void UpdateSource(bool fromChange);

    HEAreaBody& m_record;
    int m_class;
    bool m_circuit;
    CShownPair m_pair;  // stored reluctivities, shown permeabilities
    int m_unit = 0;     // 0 relative, 1 H/m
    int m_separate = 0;
    CEditSync m_values;
    CEditFloat m_conductivity;
    CEditFormula m_amplitude;
    CEditFormula m_phase;
};

// Block page of AC conduction (template 1269).
class CAreaECPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1269;

    // Shows the permittivities relative to the vacuum permittivity; anisotropic
    // unless both permittivities and both conductivities are equal. A new
    // label of the sheet (CDataPropertySheet::IsNewLabel) starts from vacuum
    // as the AC magnetic block page does.
    CAreaECPropsGeneral(CDataPropertySheet& sheet, ECAreaBody& record, int coordinateClass);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Permittivities (F/m) and conductivities into the record: a value whose
    // shown number was not changed keeps its stored bits; while isotropic
    // the second values are the first ones.
    void Finish();
    // Whatever the sheet's answer, the record holds absolute permittivities.
    void OnSheetClosed() override { Finish(); }
    int Unit() const { return m_unit; }
    float Shown(int index) const { return m_pair.Shown(index); }
    bool IsAnisotropic() const { return m_separate != 0; }

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    void ShowCaptions();

    ECAreaBody& m_record;
    int m_class;
    CShownPair m_pair;               // stored in F/m, shown relative or in F/m
    std::array<float, 2> m_sigma{};  // S/m
    int m_unit = 0;                  // 0 relative, 1 F/m
    int m_separate = 0;
    CEditSync m_values;
    CEditSync m_conductivities;
};

// Edge page of both AC kinds (template 1032 AC magnetic, 1268 AC conduction).
class CEdgeHEPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateHE = 1032;
    static constexpr UINT kTemplateEC = 1268;

    // `coordinateClass` -1: the captions keep their template texts.
    // `lengthFactor` (metres per length unit of the problem) is the sheet's;
    // no value of the page is converted with it.
    CEdgeHEPropsGeneral(CDataPropertySheet& sheet, HEEdgeBody& record, int coordinateClass,
                        double lengthFactor, UINT templateId);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

  protected:
    void OnEditChanged(int id) override;
    // Any box of the group drops a pending error.
    bool DropsPendingError(int buttonId) override;

  private:
    HEEdgeBody& m_record;
    int m_class;
    CEditFormula m_dirichletAmplitude;
    CEditFormula m_dirichletPhase;
    CEditFormula m_neumannAmplitude;
    CEditFormula m_neumannPhase;
};

// Vertex page of both AC kinds (template 1033 AC magnetic, 1267 AC conduction).
class CNodeHEPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateHE = 1033;
    static constexpr UINT kTemplateEC = 1267;

    // `coordinateClass` -1 keeps the template's captions (AC conduction);
    // `unitClass`, the problem's coordinate class, picks the unit of the AC
    // conduction point current (-1: the template's).
    CNodeHEPropsGeneral(CDataPropertySheet& sheet, HENodeBody& record, int coordinateClass,
                        UINT templateId, int unitClass = -1);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    HENodeBody& m_record;
    int m_class;
    int m_unitClass;
    CEditFormula m_dirichletAmplitude;
    CEditFormula m_dirichletPhase;
    CEditFormula m_loadAmplitude;
    CEditFormula m_loadPhase;
};

// The sheets (CLabelPropsSheet): each works on its own copy of the record;
// Record() holds the result after OK. The block sheets' records hold the
// stored quantities again after the run, whatever its answer.
using CAreaHEProps = CLabelPropsSheet<HEAreaBody, CAreaHEPropsGeneral, int, bool>;
using CAreaECProps = CLabelPropsSheet<ECAreaBody, CAreaECPropsGeneral, int>;
// (record, label, coordinateClass, lengthFactor, templateId).
using CEdgeHEProps = CLabelPropsSheet<HEEdgeBody, CEdgeHEPropsGeneral, int, double, UINT>;

// The vertex sheet: (record, label, coordinateClass, templateId, parent,
// unitClass), see CNodeHEPropsGeneral.
class CNodeHEProps : public CLabelPropsSheet<HENodeBody, CNodeHEPropsGeneral, int, UINT, int> {
  public:
    CNodeHEProps(const HENodeBody& record, const DataEditor::Item& label, int coordinateClass,
                 UINT templateId, CWnd* parent = nullptr, int unitClass = -1)
        : CLabelPropsSheet(record, label, coordinateClass, templateId, unitClass, parent) {}
};

// Registers the sheets of AC magnetics (kind 6) and AC conduction (kind 8) for blocks, edges and
// vertices (RegisterLabelSheet). AC conduction shows no coordinate-class captions on its edges
// and vertices (class -1).
void RegisterAcLabelSheets();
