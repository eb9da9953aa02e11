#pragma once
// The label sheets of electrostatic and current-flow data documents.
//
// Electrostatics: the block page (permittivities shown relative to the
// vacuum permittivity or in F/m, component frame, volume charge density),
// the edge page (prescribed potential, Neumann value, floating conductor,
// even and odd periodicity) and the vertex page (prescribed potential,
// concentrated charge). Current flow uses the same edge and vertex pages
// over its own templates, and a block page that shows and edits the
// conductivities, the reciprocals of the stored resistivities (0 stays 0:
// no material).
//
// Conversions for display are not exact inverses in single precision, so a
// value whose shown number the user did not change keeps its stored bits:
// pressing OK without a change leaves the label's body as it was.

#include <array>
#include <cstdint>

#include "data/labels_electro.h"
#include "data/views/formula_edit.h"
#include "data/views/label_pages_base.h"
#include "data/views/label_props_sheet.h"
#include "ui/number_edits.h"

// The vacuum permittivity, F/m.
inline constexpr double kVacuumPermittivity = 8.85418781762039e-12;

inline constexpr unsigned kIdsPermittivityRange = 30000;
inline constexpr unsigned kIdsConductivityRange = 30008;

// Control ids shared by the block pages.
namespace LabelPageIds {
inline constexpr int kFrame = 1018;     // radio group: Cartesian, polar
inline constexpr int kValueX = 1022;    // float edit group, first
inline constexpr int kValueY = 1023;    // float edit group, second
inline constexpr int kSeparate = 1028;  // check box: anisotropic
inline constexpr int kUnit = 1026;      // radio group: relative, absolute
inline constexpr int kDensity = 1031;   // formula edit
// The title of the permittivity group: line unit (relative, F/m).
inline constexpr int kPermittivityTitle = 31347;
inline constexpr int kESCaptionX = 31000;
inline constexpr int kESCaptionY = 31001;
inline constexpr int kCFCaptionX = 31005;
inline constexpr int kCFCaptionY = 31006;
// Edge and vertex pages.
inline constexpr int kFirstKind = 1108;   // prescribed potential
inline constexpr int kSecondKind = 1118;  // Neumann value / concentrated source
inline constexpr int kFloating = 1124;
inline constexpr int kEvenPeriodic = 1271;
inline constexpr int kOddPeriodic = 1272;
inline constexpr int kPotential = 1110;
inline constexpr int kNeumann = 1120;
inline constexpr int kSource = 1090;
// The unit of the vertex source, line coordinate class (per metre of depth
// in a plane problem): charge, current, heat.
inline constexpr int kChargeUnit = 31342;
inline constexpr int kCurrentUnit = 31343;
inline constexpr int kHeatUnit = 31344;
}  // namespace LabelPageIds

// Block page of electrostatics (template 1003).
class CAreaESPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1003;

    // Shows the record's permittivities relative to the vacuum permittivity.
    // A new label of the sheet (CDataPropertySheet::IsNewLabel, an empty
    // body) has no material yet: the page starts from vacuum, relative value
    // 1, which OK then stores (a material stored as 0 still shows 0).
    CAreaESPropsGeneral(CDataPropertySheet& sheet, ESAreaBody& record, int coordinateClass);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Writes the permittivities back into the record (Finish).
    void OnOK() override;

    // The permittivities in F/m into the record: a value whose shown number
    // was not changed keeps its stored bits; while the values are linked the
    // second one is the first.
    void Finish();
    int Unit() const { return m_unit; }
    float Shown(int index) const { return m_pair.Shown(index); }

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    void ShowCaptions();
    void ShowUnitTitle();

    ESAreaBody& m_record;
    int m_class;
    CShownPair m_pair;  // stored in F/m, shown relative or in F/m
    int m_unit = 0;     // 0 relative, 1 F/m
    int m_separate = 0;
    CEditSync m_values;
    CEditFormula m_density;
};

// Edge page of electrostatics (template 1021) and current flow (1023).
class CEdgeESPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateES = 1021;
    static constexpr UINT kTemplateCF = 1023;

    // `coordinateClass` and `lengthFactor` (metres per length unit of the
    // problem) are the sheet's; this page shows nothing that depends on
    // them.
    CEdgeESPropsGeneral(CDataPropertySheet& sheet, EdgeBody& record, int coordinateClass,
                        double lengthFactor, UINT templateId);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

  protected:
    void OnEditChanged(int id) override;

  private:
    EdgeBody& m_record;
    CEditFormula m_potential;
    CEditFormula m_neumann;
};

// Vertex page of electrostatics (template 1022) and current flow (1024).
class CNodeESPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateES = 1022;
    static constexpr UINT kTemplateCF = 1024;

    // `coordinateClass` picks the line of the page's label controls (the
    // source's unit).
    CNodeESPropsGeneral(CDataPropertySheet& sheet, NodeBody& record, int coordinateClass,
                        UINT templateId);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

  protected:
    void OnEditChanged(int id) override;
    // Either check box drops any pending error.
    bool DropsPendingError(int buttonId) override;

  private:
    NodeBody& m_record;
    int m_unitClass;
    CEditFormula m_value;
    CEditFormula m_source;
};

// Block page of current flow (template 1002): conductivities.
class CAreaCFPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1002;

    // Shows the reciprocals of the record's resistivities (0 stays 0); the
    // page starts anisotropic when the two differ.
    CAreaCFPropsGeneral(CDataPropertySheet& sheet, CFAreaBody& record, int coordinateClass);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    // The resistivities into the record: reciprocals of the shown
    // conductivities, a value whose shown number was not changed keeping
    // its stored bits; while isotropic the second is the first.
    void Finish();
    float Shown(int index) const { return m_pair.Shown(index); }
    bool IsAnisotropic() const { return m_separate != 0; }

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    void ShowCaptions();

    CFAreaBody& m_record;
    int m_class;
    CShownPair m_pair;  // stored resistivities, shown conductivities
    int m_separate = 0;
    CEditSync m_values;
};

// The sheets (CLabelPropsSheet): each works on its own copy of the record;
// Record() holds the result after OK.
using CAreaESProps = CLabelPropsSheet<ESAreaBody, CAreaESPropsGeneral, int>;
// (record, label, coordinateClass, lengthFactor, templateId): `lengthFactor`
// is metres per length unit of the problem; the page converts nothing with
// it yet.
using CEdgeESProps = CLabelPropsSheet<EdgeBody, CEdgeESPropsGeneral, int, double, UINT>;
using CNodeESProps = CLabelPropsSheet<NodeBody, CNodeESPropsGeneral, int, UINT>;
using CAreaCFProps = CLabelPropsSheet<CFAreaBody, CAreaCFPropsGeneral, int>;

// Registers the sheets of electrostatics (problem kind 0) and current flow
// (kind 5) for blocks, edges and vertices (RegisterLabelSheet).
void RegisterElectroLabelSheets();
