#pragma once
// The label sheets of stress analysis (problem kind 4).
//
// Block: three pages over one copy of the record, elasticity (Young's
// moduli, Poisson's ratios, shear modulus; an isotropic material shows one
// E and one nu and derives G = E / 2(1 + nu), and a typed G gives nu back),
// loads (thermal expansion with its temperature rise, body force) and
// allowable stresses; the sheet itself carries the frame of the components
// (two radio buttons beside OK). Edge: fixed directions with prescribed
// displacements a0 + ax x + ay y, pressure and surface force. Vertex: fixed
// directions with displacements, springs (k, d) and a concentrated force.
//
// Displacements are shown in the problem's length unit and stored in metres;
// an isotropic block shows its first modulus and ratio for all three and a
// G derived from them. Such conversions are not exact inverses in single
// precision, so a value whose shown number the user did not change keeps
// its stored bits: OK without a change leaves the label's body as it was.
// Every sheet answers OK as OK, so a label just defined for the edit stays.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/labels_stress.h"
#include "data/views/formula_edit.h"
#include "data/views/label_pages_base.h"
#include "data/views/label_props_sheet.h"
#include "ui/number_edits.h"

inline constexpr unsigned kIdsYoungRange = 30001;
inline constexpr unsigned kIdsPoissonRange = 30002;
inline constexpr unsigned kIdsShearGivesPoisson = 30003;
inline constexpr unsigned kIdsShearRange = 30004;
inline constexpr unsigned kIdsAllowableRange = 30005;
inline constexpr unsigned kIdsFrameCartesian = 31205;
inline constexpr unsigned kIdsFramePolar = 31206;

// Control ids of the stress pages.
namespace StressPageIds {
inline constexpr int kFrame = 1018;  // Cartesian; polar is 1019
inline constexpr int kFramePolar = 1019;
inline constexpr int kAnisotropic = 1028;
// Elasticity.
inline constexpr int kYoungFirst = 1500;    // 1500-1502
inline constexpr int kPoissonFirst = 1505;  // 1505-1507
inline constexpr int kShear = 1049;
inline constexpr int kElasticAnchor = 1051;
// Loads.
inline constexpr int kExpansionFirst = 1520;  // 1520-1522
inline constexpr int kTemperatureRise = 1042;
inline constexpr int kForceX = 1170;
inline constexpr int kForceY = 1171;
inline constexpr int kLoadsAnchor = 1070;
// Limits.
inline constexpr int kTensionFirst = 1510;      // 1510-1511: indices 0, 1
inline constexpr int kCompressionFirst = 1512;  // 1512-1513: indices 3, 4
inline constexpr int kShearPositive = 1515;     // index 2
inline constexpr int kShearNegative = 1514;     // index 5
inline constexpr int kLimitsAnchor = 1074;
// Edge and vertex.
inline constexpr int kFixedX = 31350;
inline constexpr int kFixedY = 31351;
inline constexpr int kCaptionUX = 31352;
inline constexpr int kCaptionUY = 31353;
inline constexpr int kEdgeX0 = 1157, kEdgeXx = 1159, kEdgeXy = 1161;
inline constexpr int kEdgeY0 = 1164, kEdgeYx = 1166, kEdgeYy = 1168;
inline constexpr int kPressure = 1056;
inline constexpr int kEdgeUnit = 799;
inline constexpr int kEdgeForceGroup = 1153;
inline constexpr int kNodeX = 1176, kNodeY = 1177;
inline constexpr int kSpringKX = 1022, kSpringDX = 1159;
inline constexpr int kSpringKY = 1023, kSpringDY = 1166;
inline constexpr int kNodeUnit = 1065, kSpringUnit = 1067, kSpringUnitY = 1068;
inline constexpr int kSpringGroup = 1034;
inline constexpr int kForceTitle = 31371;  // line coordinate class, with the unit
inline constexpr int kStiffnessUnit = 31372, kStiffnessUnitY = 31373;  // line coordinate class
}  // namespace StressPageIds

// Floats shown through a conversion (length unit, isotropic linking): the
// stored bits, the numbers shown, and those first shown. A number still as
// first shown gives back its stored bits.
template <std::size_t N>
struct ShownFloats {
    std::array<float, N> stored{};
    std::array<float, N> shown{};
    std::array<float, N> initial{};

    bool Unchanged(std::size_t i) const {
        return std::bit_cast<std::uint32_t>(shown[i]) == std::bit_cast<std::uint32_t>(initial[i]);
    }
    // The value to store for entry i; `factor` takes the shown number back
    // to the stored unit.
    float Result(std::size_t i, double factor = 1.0) const {
        return Unchanged(i) ? stored[i]
                            : static_cast<float>(static_cast<double>(shown[i]) * factor);
    }
};

class CAreaSAProps;

// Elasticity page (template 1008).
class CAreaSAPropsElast : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1008;

    explicit CAreaSAPropsElast(CAreaSAProps& sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    bool IsAnisotropic() const { return m_anisotropic != 0; }
    // The shown values into the sheet's record (unchanged ones keep their
    // stored bits).
    void Commit();

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    // E x 0.5 / (nu + 1) at the groups' current indices, into the G edit.
    void ComputeShear();
    void ShowCaptions();

    CAreaSAProps& m_owner;
    ShownFloats<7> m_values;  // E_x, E_y, E_z, nu_x, nu_y, nu_z, G
    int m_anisotropic = 0;
    CEditSync m_young;
    CEditSync m_poisson;
    CEditFloat m_shear;
};

// Loads page (template 1010): thermal expansion and body force.
class CAreaSAPropsLoadings : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1010;

    explicit CAreaSAPropsLoadings(CAreaSAProps& sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    bool IsAnisotropic() const { return m_anisotropic != 0; }

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    CAreaSAProps& m_owner;
    int m_anisotropic = 0;
    CEditSync m_expansion;
    CEditFormula m_temperature;
    CEditFormula m_forceX;
    CEditFormula m_forceY;
};

// Allowable stresses page (template 1009).
class CAreaSAPropsLimits : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1009;

    explicit CAreaSAPropsLimits(CAreaSAProps& sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The record's anisotropy when the page was made or last became
    // active, then its check box: while off the shear limits are dropped.
    bool IsAnisotropic() const { return m_anisotropic != 0; }

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    void ShowState();

    CAreaSAProps& m_owner;
    int m_anisotropic = 0;
    CEditSync m_tension;
    CEditSync m_compression;
    CEditFloat m_shearPositive;
    CEditFloat m_shearNegative;
};

// The block sheet: elasticity, loads and limits pages over one copy of the
// record, and the frame's two radio buttons (1018, 1019) beside OK.
class CAreaSAProps : public CDataPropertySheet {
  public:
    CAreaSAProps(const StressAreaBody& record, const DataEditor::Item& label, int coordinateClass,
                 CWnd* parent = nullptr);

    // Runs the sheet; afterwards (any result) an isotropic limits page
    // leaves no shear limits, and the elasticity holds the shown values.
    std::intptr_t DoModal() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    StressAreaBody& Record() { return m_record; }
    int CoordinateClass() const { return m_class; }
    CAreaSAPropsElast& Elasticity() { return m_elast; }
    CAreaSAPropsLoadings& Loadings() { return m_loads; }
    CAreaSAPropsLimits& Limits() { return m_limits; }

    // Creates the frame's radio buttons once the sheet's window exists
    // (the pages call it when they become active).
    void CreateFrameButtons();
    // Line frame + 2 x coordinate class of the component captions.
    int CaptionLine() const;

  private:
    void SetFrame(int frame);

    StressAreaBody m_record;
    int m_class;
    CButton m_cartesian;
    CButton m_polar;
    CAreaSAPropsElast m_elast;
    CAreaSAPropsLoadings m_loads;
    CAreaSAPropsLimits m_limits;
};

// Edge page (template 1030).
class CEdgeSAPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1030;

    CEdgeSAPropsGeneral(CDataPropertySheet& sheet, SAEdgeBody& record, int coordinateClass,
                        int lengthUnit);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The constant terms back in metres (unchanged ones keep their bits).
    void Finish();
    // Whatever the sheet's answer: Finish, and a fixed direction's force
    // component becomes a plain 0.
    void OnSheetClosed() override;
    float ShownConstant(int direction) const {
        return m_constants.shown[static_cast<std::size_t>(direction)];
    }

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    void ShowCaptions();
    void ShowEnabling();

    SAEdgeBody& m_record;
    int m_class;
    int m_unit;
    ShownFloats<2> m_constants;  // constant terms of X and Y, in the length unit
    std::array<std::unique_ptr<CEditFloat>, 6> m_displacement;
    CEditFormula m_pressure;
    CEditFormula m_forceX;
    CEditFormula m_forceY;
};

// The edge sheet (CLabelPropsSheet): (record, label, coordinateClass,
// lengthUnit); after the run (any result) the constant terms are in metres
// and a fixed direction's force component is a plain 0.
using CEdgeSAProps = CLabelPropsSheet<SAEdgeBody, CEdgeSAPropsGeneral, int, int>;

// Vertex page (template 1031).
class CNodeSAPropsGeneral : public CLabelPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1031;

    CNodeSAPropsGeneral(CDataPropertySheet& sheet, SANodeBody& record, int coordinateClass,
                        int lengthUnit);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Displacements and spring displacements back in metres.
    void Finish();
    // Whatever the sheet's answer: Finish, and a fixed direction's force
    // component becomes a plain 0.
    void OnSheetClosed() override;

  protected:
    void OnEditChanged(int id) override;
    bool DropsPendingError(int buttonId) override;

  private:
    void ShowCaptions();
    void ShowEnabling();

    SANodeBody& m_record;
    int m_class;
    int m_unit;
    ShownFloats<4> m_lengths;  // X, Y displacement, d_x, d_y in the length unit
    std::array<std::unique_ptr<CEditFloat>, 6> m_edits;
    CEditFormula m_forceX;
    CEditFormula m_forceY;
};

// The vertex sheet (CLabelPropsSheet): (record, label, coordinateClass,
// lengthUnit); after the run (any result) lengths are in metres and a fixed
// direction's force component is a plain 0.
using CNodeSAProps = CLabelPropsSheet<SANodeBody, CNodeSAPropsGeneral, int, int>;

// Registers the sheets of stress analysis (kind 4) for blocks, edges and vertices
// (RegisterLabelSheet).
void RegisterStressLabelSheets();
