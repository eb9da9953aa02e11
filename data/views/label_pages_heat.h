#pragma once
// The label sheets of heat-transfer data documents (steady and transient).
//
// Block page: the two conductivities (Cartesian or polar components,
// isotropic or anisotropic) or a conductivity curve of temperature, the heat
// source (number, formula or curve of temperature), the specific heat (or
// its curve) and the density. The curves are edited in the curve editor on
// the sheet's copy of the record, so Cancel leaves the label as it was; a
// curve left with one point or none falls back to the constant value.
// Edge page: prescribed temperature, or any combination of heat flux,
// convection and radiation, or a floating (isothermal) or periodic edge.
// Vertex page: prescribed temperature or a point heat source.
//
// A value the user did not touch keeps its stored bits, and a refused value
// (a negative specific heat, an emissivity above 1) is never stored: the
// field goes back to its last accepted value while the error is pending, so
// a check box that drops the error cannot let it through. Pressing OK
// without a change leaves the label's body and the document untouched.

#include <array>
#include <string>

#include "data/labels_heat.h"
#include "data/views/formula_edit.h"
#include "data/views/label_pages_base.h"
#include "data/views/label_pages_electro.h"
#include "data/views/label_props_sheet.h"
#include "ui/number_edits.h"

struct CurveAxisInfo;

inline constexpr unsigned kIdsHeatConductivityRange = 30007;
inline constexpr unsigned kIdsConvectionRange = 30010;
inline constexpr unsigned kIdsEmissivityRange = 30011;
inline constexpr unsigned kIdsSpecificHeatRange = 30012;
inline constexpr unsigned kIdsDensityRange = 30013;
// Question before a sheet with a changed curve is cancelled.
inline constexpr unsigned kIdsDiscardCurveChanges = 30028;

namespace HeatPageIds {
// Block page (template 1018).
inline constexpr int kFrame = 1018;
inline constexpr int kValueX = 1022;
inline constexpr int kValueY = 1023;
inline constexpr int kSeparate = 1028;
inline constexpr int kCaptionX = 31015;
inline constexpr int kCaptionY = 31016;
inline constexpr int kNonlinear = 1096;    // conductivity curve
inline constexpr int kSourceCurve = 1097;  // heat source as a curve
inline constexpr int kHeatCurve = 1098;    // specific-heat curve
inline constexpr int kConductivityButton = 1093;
inline constexpr int kSourceButton = 1094;
inline constexpr int kHeatButton = 1095;
inline constexpr int kConductivityEnd = 1087;  // last control the curve button replaces
inline constexpr int kSourceEnd = 1091;
inline constexpr int kHeatEnd = 1052;
inline constexpr int kHeatSource = 1090;
inline constexpr int kSpecificHeat = 1100;
inline constexpr int kDensity = 1103;
// Edge page (template 1025).
inline constexpr int kTemperatureBox = 1137;
inline constexpr int kFluxBox = 1135;
inline constexpr int kConvectionBox = 1125;
inline constexpr int kRadiationBox = 1130;
inline constexpr int kFloatingBox = 1146;
inline constexpr int kEvenBox = 1271;
inline constexpr int kOddBox = 1272;
inline constexpr int kTemperature = 1110;
inline constexpr int kFlux = 1120;
inline constexpr int kConvectionCoefficient = 1128;
inline constexpr int kConvectionAmbient = 1140;
inline constexpr int kEmissivity = 1133;
inline constexpr int kRadiationAmbient = 1143;
}  // namespace HeatPageIds

// Block page (template 1018) over the sheet's record.
class CAreaHTPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1018;

    CAreaHTPropsGeneral(CDataPropertySheet& sheet, HTAreaBody& record, int coordinateClass);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    // The conductivities into the record (while linked the second is the
    // first).
    void Finish();
    // Cancel asks 30028 when a curve in use was changed; true lets the
    // sheet close (the marks are then cleared).
    bool OnQueryCancel();
    // Runs the curve editor on the conductivity (0), heat-source (1) or
    // specific-heat (2) curve, as the buttons do.
    void EditMaterialCurve(int which);

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    bool Present() const;
    void ShowCaptions();
    void ShowCurveControls(int which);
    void UpdateLink();
    void SetDefaultToOk();

    HTAreaBody& m_record;
    int m_class;
    std::array<float, 2> m_values{};
    std::array<float, 2> m_goodValues{};  // as the field was entered
    float m_goodSpecificHeat = 0;
    float m_goodDensity = 0;
    int m_separate = 0;
    int m_sourceCurve = 0;  // the heat source item's curve is in use
    CEditSync m_group;
    CEditFormula m_source;
    CEditFloat m_specificHeat;
    CEditFloat m_density;
};

// Edge page (template 1025).
class CEdgeHTPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1025;

    // `coordinateClass` and `lengthFactor` (metres per length unit of the
    // problem) are the sheet's; this page reads neither yet.
    CEdgeHTPropsGeneral(CDataPropertySheet& sheet, HTEdgeBody& record, int coordinateClass,
                        double lengthFactor);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  protected:
    void OnEditChanged(int id) override;

  private:
    // Kind and combination from the boxes; the boxes of the exclusive
    // kinds give way to a newly checked box.
    void SaveBoxes();
    void LoadBoxes();

    HTEdgeBody& m_record;
    CEditFormula m_temperature;
    CEditFormula m_flux;
    CEditFormula m_convectionCoefficient;
    CEditFormula m_convectionAmbient;
    CEditFormula m_emissivity;
    CEditFormula m_radiationAmbient;
    DataItemSingleRW<float> m_goodCoefficient;  // as the field was entered
    DataItemSingleRW<float> m_goodEmissivity;
};

// The sheets (CLabelPropsSheet): each works on its own copy of the record;
// Record() holds the result after OK. The block sheet routes Cancel (the
// button and closing the window) through the page's OnQueryCancel.
class CAreaHTProps : public CLabelPropsSheet<HTAreaBody, CAreaHTPropsGeneral, int> {
  public:
    using CLabelPropsSheet::CLabelPropsSheet;

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
};

// (record, label, coordinateClass, lengthFactor).
using CEdgeHTProps = CLabelPropsSheet<HTEdgeBody, CEdgeHTPropsGeneral, int, double>;

// The vertex sheet: the electrostatic vertex page over template 1026
// (prescribed temperature 1108/1110, point heat source 1118/1090).
class CNodeHTProps : public CNodeESProps {
  public:
    static constexpr UINT kTemplateId = 1026;
    CNodeHTProps(const NodeBody& record, const DataEditor::Item& label, int coordinateClass,
                 CWnd* parent = nullptr)
        : CNodeESProps(record, label, coordinateClass, kTemplateId, parent) {}
};

// The axes of a block curve in the curve editor: x the temperature, y the
// conductivity (0), heat source (1) or specific heat (2).
void HeatCurveAxes(int which, const std::string& labelName, CurveAxisInfo axes[2]);

// Registers the sheets of heat transfer (kinds 2 and 3) for blocks, edges and
// vertices (RegisterLabelSheet).
void RegisterHeatLabelSheets();
