#pragma once
// PointStringizer: the coordinates under the mouse as a text in a pane of
// the main frame's status bar: a point, a vector or a rectangle, each
// coordinate with as many decimals as the current zoom resolves, followed
// by the length unit (the degree sign for polar angles).
//
// Every drawing view owns one (pane 1); plot and table windows too. The
// views feed it their scales (SetRanges) and their coordinate settings
// (SetCoordinates). The status bar is reached through GetViewHooks(); with
// none, the Format* texts are still built and the Show* calls do nothing.

#include <string>

#include "base/geometry.h"
#include "base/model_coordinates.h"

class CDC;
class CFont;
class CStatusBar;

class PointStringizer {
  public:
    explicit PointStringizer(int paneIndex);
    virtual ~PointStringizer() = default;

    // The unit text after each value; null or empty for none.
    void SetUnitText(const char* text);
    // A unit text of each value, for a plot whose axes differ (a length
    // along, a quantity up); null or empty for none. The next SetUnitText
    // or SetCoordinates gives both values one unit again.
    void SetUnitTexts(const char* x, const char* y);
    // The unit becomes the name of length unit `lengthUnit` (0..7), the
    // way SetCoordinates names it, and the values are shown as they are
    // given: for a view whose world is in that unit already (the field
    // window's).
    void SetLengthUnitName(int lengthUnit);
    // The unit becomes the settings' length-unit name; the settings are
    // copied.
    void SetCoordinates(const ModelSpace::ModelCoordinates& settings);
    // Decimals per axis from the pixels per (display) unit:
    // (int)(log10(p) + 1), at least 0 and at most 15; decimals that differ
    // by less than 3 both take the larger.
    void SetRanges(double pixelsPerUnitX, double pixelsPerUnitY);
    // Measures the pane once (twice the width of a sample text in `font`,
    // or the screen's default font) and sets the pane to that width.
    void MeasureWidth(CFont* font, int pane);

    virtual void WidenPane(int pane) { ResizePane(pane, true); }
    virtual void NarrowPane(int pane) { ResizePane(pane, false); }
    // Both values divided by the unit factor; with `ordered`, swapped when
    // the second is smaller.
    virtual void ToDisplayUnits(double out[2], const double in[2], bool ordered) const;
    virtual FloatPoint ToDisplayPoint(FloatPoint point) const;
    // Both corners converted; with `normalise` and Cartesian settings the
    // corners are ordered.
    virtual FloatRect ToDisplayRect(FloatPoint a, FloatPoint b, bool normalise) const;
    virtual int GetPaneIndex() const { return m_paneIndex; }
    virtual std::string FormatNumber(double value, int decimals) const;
    // Points and corners are given in world units (metres); the texts show
    // them in display form, so a caller never converts them itself (doing so
    // would divide by the unit factor twice). A rectangle shown with
    // `normalise` off keeps its corners in order: the start and the end of
    // an edge being drawn.
    virtual void ShowRect(FloatPoint a, FloatPoint b, int pane = 0, bool normalise = true);
    virtual void ShowPoint(FloatPoint point, int pane = 0);
    virtual void ShowVector(FloatPoint vector, int pane = 0);
    // A pane below 1 means GetPaneIndex().
    virtual void SetPaneText(const std::string& text, int pane);

    // The texts the Show* calls put in the pane, from world units.
    std::string FormatPoint(FloatPoint point) const;
    std::string FormatVector(FloatPoint vector) const;
    std::string FormatRect(FloatPoint a, FloatPoint b, bool normalise = true) const;

    int DecimalsX() const { return m_decimalsX; }
    int DecimalsY() const { return m_decimalsY; }
    int PaneWidth() const { return m_paneWidth; }
    const std::string& UnitText() const { return m_unit; }

    static constexpr const char* kSample = " 1.2345678 mm  ";
    static constexpr const char* kDegreeSign = "\xC2\xB0";

  private:
    // Attaches the main frame's status bar when none is attached yet and
    // measures the pane.
    void AttachStatusBar();
    void ResizePane(int pane, bool grow);
    std::string YUnit() const;

    int m_decimalsX = 1;
    int m_decimalsY = 1;
    CStatusBar* m_pStatusBar = nullptr;
    int m_paneWidth = -1;
    ModelSpace::ModelCoordinates m_settings;
    std::string m_unit;
    std::string m_yUnit;
    bool m_bOwnYUnit = false;
    int m_paneIndex;
};
